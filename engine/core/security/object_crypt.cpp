/*
 * Encrypts or decrypts one object in place with a key derived from the object number and
 * generation. SecurityCryptObject walks the object's containers: each string goes to CryptString,
 * and for each stream the dictionary is crypted first and then the data through CryptStreamData.
 * Below revision 4 everything uses RC4. Under revision 4, a loaded handler uses StrF for strings,
 * and for each stream its own Crypt filter, the EFF method for embedded files, or StmF; a handler
 * set up for save uses one method for every object and strips Crypt filters from streams. AES
 * changes the data length, so CryptTarget resizes strings and stream buffers and rewrites Length.
 */
#include "engine/core/security/object_crypt.h"

#include <cstring>

#include "engine/core/security/aes_detail.h"
#include "engine/core/document/document.h"
#include "engine/core/objects/cos_put.h"
#include "engine/core/base/vector.h"
#include "engine/core/security/rc4_detail.h"
#include "engine/core/base/secure_zero.h"
#include "engine/core/security/security_keys_detail.h"

namespace tavex {
namespace {

// Everything the key and the direction depend on: the document's keys, the object number and
// generation, and whether to encrypt or decrypt.
struct ObjectKeying {
  EngineDocument* document;
  uint32_t number;
  uint16_t generation;
  CryptDirection direction;
};

// SecurityObjectKey returns how many key bytes it filled, which sets the RC4 key length. Because
// the keystream is XORed in place, the same call both encrypts and decrypts, and the key and state
// are wiped on exit.
void Rc4InPlace(const ObjectKeying& keying, uint8_t* data, uint32_t length) {
  // Empty data skips the key derivation.
  if (length == 0) return;
  uint8_t key[16];
  WipeOnExit wipeKey(key);
  const uint32_t keyLength = SecurityObjectKey(&keying.document->security.keys, keying.number,
                                               keying.generation, false, key);
  Rc4State state;
  WipeOnExit wipeState(state);
  Rc4Init(key, keyLength, &state);
  Rc4Crypt(data, data, length, &state);
}

// The bytes of a string or a stream's data, resizable in place.
class CryptTarget {
 public:
  explicit CryptTarget(CosObject* object) : object_(object) {}
  // For a string, the string's own bytes; for a stream, the writable buffer of its data.
  uint8_t* data() const {
    return object_->kind == kCosString ? object_->string.data
                                       : StreamGetWritableBuffer(object_->stream.data);
  }
  uint32_t size() const {
    return object_->kind == kCosString ? object_->string.length
                                       : StreamGetSize(object_->stream.data);
  }
  // Makes room for capacity bytes, keeping the current ones. A stream grows
  // to that size at once: growing it later would clear what was written in
  // the new part.
  void Reserve(uint32_t capacity) {
    EngineContext* context = CosContext(object_);
    // A string's buffer is reallocated to exactly capacity bytes, and its length field is left for
    // SetSize to update.
    if (object_->kind == kCosString) {
      object_->string.data =
          static_cast<uint8_t*>(EngineRealloc(context, object_->string.data, capacity));
    } else if (capacity > StreamGetSize(object_->stream.data)) {
      StreamSetSize(object_->stream.data, capacity);
    }
  }
  void SetSize(uint32_t size) {
    EngineContext* context = CosContext(object_);
    // An empty string keeps no buffer.
    if (object_->kind == kCosString) {
      object_->string.length = size;
      if (size == 0) {
        EngineFree(context, object_->string.data);
        object_->string.data = nullptr;
      }
      return;
    }
    // Rewinds the data and writes the new size as the stream's Length, so the dictionary matches
    // the bytes.
    StreamSetSize(object_->stream.data, size);
    StreamSeek(object_->stream.data, 0);
    CosDictPutOrFree(object_, kNameLength,
                     CosNewInteger(object_->document, 0, static_cast<int32_t>(size)));
  }

 private:
  CosObject* object_;
};

void AesInPlace(const ObjectKeying& keying, CosObject* object) {
  EngineContext* context = keying.document->context;
  CryptTarget target(object);
  uint8_t key[16];
  WipeOnExit wipeKey(key);
  SecurityObjectKey(&keying.document->security.keys, keying.number, keying.generation, true, key);
  // Encryption first grows the buffer to the AES form's size, then AesEncryptData writes the
  // vector, the ciphertext and the padding in place. For example, 20 plain bytes become 16 + 32 =
  // 48 bytes.
  if (keying.direction == kCryptEncrypt) {
    const uint64_t length = AesEncryptedLength(target.size());
    // Checked before Reserve, because CryptTarget sizes are 32-bit.
    if (length > 0xFFFFFFFFu) RaiseError(context, err::kOutOfBound);
    // plain is read before Reserve, because growing a stream raises its size.
    const uint32_t plain = target.size();
    target.Reserve(static_cast<uint32_t>(length));
    target.SetSize(AesEncryptData(context, key, target.data(), plain,
                                  keying.document->security.random));
    return;
  }
  uint32_t length = target.size();
  // Empty data has nothing to decrypt.
  if (length == 0) return;
  if (object->kind == kCosStream && length % 16 != 0) {
    // A Length that counts the end-of-line before "endstream" leaves those
    // bytes past the last block. Data that is still no whole blocks cannot
    // be decrypted, and is never passed on as if it were plain.
    const uint8_t* data = target.data();
    // For example, 50 bytes ending in CR LF give whole = 48, and the two line-end bytes drop out
    // of the decrypted length.
    const uint32_t whole = length - length % 16;
    for (uint32_t i = whole; i < length; ++i) {
      if (data[i] != '\r' && data[i] != '\n') RaiseError(context, err::kCorruptedFile);
    }
    // Data made only of line ends, shorter than one block, has nothing to decrypt.
    if (whole == 0) RaiseError(context, err::kCorruptedFile);
    length = whole;
  }
  const uint32_t plain = AesDecryptData(context, key, target.data(), length);
  // The size is rewritten only when it changed, so data left as it was keeps its Length.
  if (plain != target.size()) target.SetSize(plain);
}

// kCryptNone leaves the bytes as they are.
void ApplyMethod(const ObjectKeying& keying, CosObject* object, CryptMethod method) {
  switch (method) {
    case kCryptV2: {
      CryptTarget target(object);
      Rc4InPlace(keying, target.data(), target.size());
      break;
    }
    case kCryptAesV2:
      AesInPlace(keying, object);
      break;
    case kCryptNone:
      break;
  }
}

// A stream counts only when its Type is Metadata and the keys leave metadata unencrypted.
bool IsUnencryptedMetadata(EngineDocument* document, CosObject* stream) {
  if (document->security.keys.encryptMetadata) return false;
  EngineContext* context = document->context;
  CosObject* type = CosDictGet(stream, WellKnownAtom(context, kNameType));
  return type->kind == kCosName && type->name == WellKnownAtom(context, kNameMetadata);
}

// An embedded file stream is one that an EF dictionary names (marked in the
// table under the number the object is crypted with) or one typed so.
bool IsEmbeddedFile(const ObjectKeying& keying, CosObject* stream) {
  EngineDocument* document = keying.document;
  // The mark is looked up only for numbers inside the table; any other number falls back to the
  // Type check.
  if (keying.number < document->xrefCount && document->xrefTable[keying.number].embeddedFile) {
    return true;
  }
  EngineContext* context = document->context;
  CosObject* type = CosDictGet(stream, WellKnownAtom(context, kNameType));
  return type->kind == kCosName && type->name == WellKnownAtom(context, kNameEmbeddedFile);
}

// The method a stream gets under a loaded revision 4 handler: its own
// Crypt filter's, else EFF's for an embedded file, else StmF's.
CryptMethod LoadedStreamMethod(const ObjectKeying& keying, CosObject* stream) {
  EngineDocument* document = keying.document;
  const SecurityHandler& handler = document->security;
  Atom name;
  // A stream without a Crypt filter gets EFF only when EFF differs from StmF, so the
  // IsEmbeddedFile lookup is skipped when the two match.
  if (!StreamCryptFilterName(stream, name)) {
    if (handler.effMethod != handler.stmfMethod && IsEmbeddedFile(keying, stream)) {
      return handler.effMethod;
    }
    return handler.stmfMethod;
  }
  // Identity, or a name missing from the handler's filter list, means the stream is not crypted.
  if (name == WellKnownAtom(document->context, kNameIdentity)) return kCryptNone;
  for (uint32_t i = 0; i < handler.cryptFilterCount; ++i) {
    if (handler.cryptFilters[i].name == name) return handler.cryptFilters[i].method;
  }
  return kCryptNone;
}

CryptMethod NewSecurityMethod(const SecurityHandler& handler) {
  return handler.encryptionMode == kEncryptRc4With128 ? kCryptV2 : kCryptAesV2;
}

void CryptString(const ObjectKeying& keying, CosObject* string) {
  const SecurityHandler& handler = keying.document->security;
  // Below revision 4, strings always use RC4 and filters play no part.
  if (handler.keys.R != 4) {
    Rc4InPlace(keying, string->string.data, string->string.length);
    return;
  }
  // A handler set up for save uses the new security's method, and a loaded handler uses the StrF
  // method.
  ApplyMethod(keying, string,
              handler.setUpForSave ? NewSecurityMethod(handler) : handler.strfMethod);
}

void CryptStreamData(const ObjectKeying& keying, CosObject* stream) {
  EngineDocument* document = keying.document;
  const SecurityHandler& handler = document->security;
  if (handler.keys.R != 4) {
    CryptTarget target(stream);
    Rc4InPlace(keying, target.data(), target.size());
    return;
  }
  if (handler.setUpForSave) {
    // Crypt filters describe the loaded security, so they are stripped before the data is
    // encrypted under the new one.
    StreamRemoveCryptFilter(stream);
    if (IsUnencryptedMetadata(document, stream)) return;
    ApplyMethod(keying, stream, NewSecurityMethod(handler));
    return;
  }
  // Under a loaded handler, metadata left unencrypted is neither decrypted nor encrypted.
  if (IsUnencryptedMetadata(document, stream)) return;
  ApplyMethod(keying, stream, LoadedStreamMethod(keying, stream));
}

// Walks containers with an explicit list: strings and stream data are
// crypted where they stand.
void Walk(const ObjectKeying& keying, CosObject* start) {
  // An explicit pending list walks deep arrays and dictionaries without recursion; only stream
  // dictionaries recurse.
  EngineContext* context = keying.document->context;
  ScopedPointerVector work(context);
  PointerVector& pending = work.vector;
  PointerVectorAppend(&pending, start);
  while (pending.count > 0) {
    auto* object = static_cast<CosObject*>(pending.items[--pending.count]);
    switch (object->kind) {
      case kCosString:
        CryptString(keying, object);
        break;
      case kCosArray:
        for (uint32_t i = 0; i < object->array.count; ++i) {
          PointerVectorAppend(&pending, object->array.items[i]);
        }
        break;
      case kCosDict:
        for (uint32_t i = 0; i < object->dict.count; ++i) {
          PointerVectorAppend(&pending, object->dict.entries[i].value);
        }
        break;
      case kCosStream:
        // The dictionary first, with the stream's own number, then the data.
        Walk(keying, object->stream.dict);
        CryptStreamData(keying, object);
        break;
      default:
        break;
    }
  }
}

// The parameters entry of filter step index, as decoding would take it.
CosObject* CryptParams(CosObject* stream, CosObject* filter, uint32_t index) {
  // Reads DecodeParms, or DP when DecodeParms is absent.
  EngineContext* context = CosContext(stream);
  CosObject* params = CosDictGet(stream, WellKnownAtom(context, kNameDecodeParms));
  if (params == CosGetNull(stream->document)) {
    params = CosDictGet(stream, WellKnownAtom(context, kNameDP));
  }
  // A single filter takes the first item of a params array, or the params themselves.
  if (filter->kind != kCosArray) return params->kind == kCosArray ? CosArrayGet(params, 0) : params;
  if (params->kind == kCosArray) return CosArrayGet(params, index);
  // With a filter array and a single params dictionary, that dictionary belongs only to step 0.
  return index == 0 ? params : CosGetNull(stream->document);
}

// Returns Filter, or F when Filter is absent, and sets key to whichever name was read so that
// callers can remove that entry.
CosObject* FilterEntry(CosObject* stream, Atom& key) {
  EngineContext* context = CosContext(stream);
  key = WellKnownAtom(context, kNameFilter);
  CosObject* filter = CosDictGet(stream, key);
  if (filter == CosGetNull(stream->document)) {
    key = WellKnownAtom(context, kNameF);
    filter = CosDictGet(stream, key);
  }
  return filter;
}

}  // namespace

// Returns 1 and sets name when the filter chain has a Crypt step; only the first such step counts.
// A Crypt step whose parameters give no Name means Identity.
int StreamCryptFilterName(CosObject* stream, Atom& name) {
  EngineContext* context = CosContext(stream);
  const Atom crypt = WellKnownAtom(context, kNameCrypt);
  Atom key;
  CosObject* filter = FilterEntry(stream, key);
  int32_t index = -1;
  if (filter->kind == kCosName && filter->name == crypt) {
    index = 0;
  } else if (filter->kind == kCosArray) {
    for (uint32_t i = 0; i < filter->array.count && index < 0; ++i) {
      CosObject* item = CosArrayGet(filter, i);
      if (item->kind == kCosName && item->name == crypt) index = static_cast<int32_t>(i);
    }
  }
  // Without a Crypt step the result is 0, and name is left untouched.
  if (index < 0) return 0;
  CosObject* params = CryptParams(stream, filter, static_cast<uint32_t>(index));
  CosObject* given =
      params->kind == kCosDict ? CosDictGet(params, WellKnownAtom(context, kNameName))
                               : CosGetNull(stream->document);
  name = given->kind == kCosName ? given->name : WellKnownAtom(context, kNameIdentity);
  return 1;
}

// A lone Crypt filter removes both the filter entry and DecodeParms. In a filter array, only the
// first Crypt step is removed, together with the params item at the same index.
void StreamRemoveCryptFilter(CosObject* stream) {
  EngineContext* context = CosContext(stream);
  const Atom crypt = WellKnownAtom(context, kNameCrypt);
  Atom key;
  CosObject* filter = FilterEntry(stream, key);
  if (filter->kind == kCosName && filter->name == crypt) {
    CosDictRemove(stream, key);
    CosDictRemove(stream, WellKnownAtom(context, kNameDecodeParms));
    return;
  }
  if (filter->kind != kCosArray) return;
  for (uint32_t i = 0; i < filter->array.count; ++i) {
    CosObject* item = CosArrayGet(filter, i);
    if (item->kind != kCosName || item->name != crypt) continue;
    CosArrayRemove(filter, i);
    CosObject* params = CosDictGet(stream, WellKnownAtom(context, kNameDecodeParms));
    // Params are removed by index so that each remaining filter keeps its own parameters.
    if (params->kind == kCosArray) CosArrayRemove(params, i);
    return;
  }
}

// number and generation must be the ones the object is keyed under, since every string and stream
// key is derived from them.
void SecurityCryptObject(EngineDocument* document, CosObject* object, uint32_t number,
                         uint16_t generation, CryptDirection direction) {
  Walk(ObjectKeying{document, number, generation, direction}, object);
}

}  // namespace tavex
