#include "engine/core/security/security_dict_detail.h"

#include <cstring>

#include "engine/core/objects/cos_put.h"
#include "engine/core/document/document.h"

namespace tavex {
namespace {

CryptMethod MethodOf(EngineDocument* document, CosObject* filter) {
  EngineContext* context = document->context;
  CosObject* cfm = CosDictGet(filter, WellKnownAtom(context, kNameCFM));
  if (cfm->kind != kCosName || cfm->name == WellKnownAtom(context, kNameNone)) return kCryptNone;
  if (cfm->name == WellKnownAtom(context, kNameV2)) return kCryptV2;
  if (cfm->name == WellKnownAtom(context, kNameAESV2)) return kCryptAesV2;
  RaiseError(context, err::kInvalidEncrypt);
}

// Copies O or U: a string of at least 32 bytes.
void ReadKeyEntry(EngineDocument* document, CosObject* encrypt, WellKnownName key,
                  uint8_t* out) {
  CosObject* value = CosDictGet(encrypt, WellKnownAtom(document->context, key));
  if (value->kind != kCosString || value->string.length < 32) {
    RaiseError(document->context, err::kInvalidEncrypt);
  }
  std::memcpy(out, value->string.data, 32);
}

// Reads CF, StrF, StmF and EFF of a version 4 handler. Returns the Length
// of the crypt filter that StmF names, or 0 when it gives none.
int32_t ReadCryptFilters(EngineDocument* document, CosObject* encrypt) {
  EngineContext* context = document->context;
  SecurityHandler& handler = document->security;
  CosObject* cf = CosDictGet(encrypt, WellKnownAtom(context, kNameCF));
  CosObject* strf = CosDictGet(encrypt, WellKnownAtom(context, kNameStrF));
  CosObject* stmf = CosDictGet(encrypt, WellKnownAtom(context, kNameStmF));
  CosObject* eff = CosDictGet(encrypt, WellKnownAtom(context, kNameEFF));
  if ((cf->kind != kCosDict && cf->kind != kCosNull) ||
      (strf->kind != kCosName && strf->kind != kCosNull) ||
      (stmf->kind != kCosName && stmf->kind != kCosNull) ||
      (eff->kind != kCosName && eff->kind != kCosNull)) {
    RaiseError(context, err::kInvalidEncrypt);
  }
  CosObject* encryptMetadata = CosDictGet(encrypt, WellKnownAtom(context, kNameEncryptMetadata));
  handler.keys.encryptMetadata = encryptMetadata->kind == kCosBoolean ? encryptMetadata->boolean : 1;
  handler.setUpForSave = 0;
  handler.strfMethod = kCryptNone;
  handler.stmfMethod = kCryptNone;
  handler.effMethod = kCryptNone;
  const Atom identity = WellKnownAtom(context, kNameIdentity);
  handler.strfName = strf->kind == kCosName ? strf->name : identity;
  handler.stmfName = stmf->kind == kCosName ? stmf->name : identity;
  handler.effName = eff->kind == kCosName ? eff->name : kNoAtom;
  const Atom effName = eff->kind == kCosName ? eff->name : handler.stmfName;
  if (cf->kind != kCosDict) return 0;

  const uint32_t count = cf->dict.count;
  handler.CF = CosNewDict(document, 0, count);
  handler.cryptFilters =
      static_cast<CryptFilterEntry*>(EngineAlloc(context, size_t{count} * sizeof(CryptFilterEntry)));
  int32_t stmfLength = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Atom name = cf->dict.entries[i].key;
    CosObject* filter = CosDictGet(cf, name);
    if (filter->kind != kCosDict) RaiseError(context, err::kInvalidEncrypt);
    // Kept direct: a crypt filter that the file gives by reference would
    // not be written with the Encrypt dictionary of a save.
    CosDictPutOrFree(handler.CF, name, CosCopy(document, filter));
    const CryptMethod method = MethodOf(document, filter);
    handler.cryptFilters[handler.cryptFilterCount++] = CryptFilterEntry{name, method};
    if (name == handler.strfName) handler.strfMethod = method;
    if (name == effName) handler.effMethod = method;
    if (name == handler.stmfName) {
      handler.stmfMethod = method;
      CosObject* length = CosDictGet(filter, WellKnownAtom(context, kNameLength));
      if (length->kind == kCosInteger) stmfLength = length->integer;
    }
  }
  return stmfLength;
}

// A crypt filter's Length is in bytes by the PDF standard, though some
// writers give bits.
int32_t CryptFilterKeyLength(int32_t length) { return length > 16 ? length / 8 : length; }

void PutName(CosObject* dict, WellKnownName key, WellKnownName value) {
  CosDictPutOrFree(dict, key,
                   CosNewName(dict->document, 0, WellKnownAtom(CosContext(dict), value)));
}

void PutInteger(CosObject* dict, WellKnownName key, int32_t value) {
  CosDictPutOrFree(dict, key, CosNewInteger(dict->document, 0, value));
}

// The crypt filter of new 128-bit security; AES needs PDF 1.6, RC4 crypt
// filters 1.5.
void PutNewCryptFilter(EngineDocument* document, CosObject* encrypt,
                       const SecurityHandler* handler) {
  const bool rc4 = handler->encryptionMode == kEncryptRc4With128;
  CosObject* cf = CosNewDict(document, 0, 1);
  CosDictPutOrFree(encrypt, kNameCF, cf);
  CosObject* stdcf = CosNewDict(document, 0, 3);
  CosDictPutOrFree(cf, kNameStdCF, stdcf);
  PutName(stdcf, kNameCFM, rc4 ? kNameV2 : kNameAESV2);
  PutInteger(stdcf, kNameLength, 16);
  PutName(stdcf, kNameAuthEvent, kNameDocOpen);
  PutName(encrypt, kNameStmF, kNameStdCF);
  PutName(encrypt, kNameStrF, kNameStdCF);
}

void PutLoadedCryptFilters(EngineDocument* document, CosObject* encrypt,
                           const SecurityHandler* handler) {
  if (handler->CF->kind == kCosDict) {
    CosDictPutOrFree(encrypt, kNameCF, CosCopy(document, handler->CF));
  }
  CosDictPutOrFree(encrypt, kNameStmF, CosNewName(document, 0, handler->stmfName));
  CosDictPutOrFree(encrypt, kNameStrF, CosNewName(document, 0, handler->strfName));
  if (handler->effName != kNoAtom) {
    CosDictPutOrFree(encrypt, kNameEFF, CosNewName(document, 0, handler->effName));
  }
}

void FillEncryptDict(EngineDocument* document, CosObject* encrypt,
                     const SecurityHandler* handler) {
  const SecurityKeys& keys = handler->keys;
  PutName(encrypt, kNameFilter, kNameStandard);
  PutInteger(encrypt, kNameV, keys.V);
  PutInteger(encrypt, kNameLength, keys.keyLength * 8);
  PutInteger(encrypt, kNameR, keys.R);
  PutInteger(encrypt, kNameP, keys.P);
  CosDictPutOrFree(encrypt, kNameU, CosNewString(document, 0, keys.U, 32));
  CosDictPutOrFree(encrypt, kNameO, CosNewString(document, 0, keys.O, 32));
  DocRequireMinorVersion(document, SecurityRequiredMinorVersion(handler));
  if (keys.R < 4) return;
  if (!keys.encryptMetadata) {
    CosDictPutOrFree(encrypt, kNameEncryptMetadata, CosNewBoolean(document, 0, 0));
  }
  if (handler->setUpForSave) {
    PutNewCryptFilter(document, encrypt, handler);
  } else {
    PutLoadedCryptFilters(document, encrypt, handler);
  }
}

}  // namespace

int32_t SecurityRequiredMinorVersion(const SecurityHandler* handler) {
  // 40-bit RC4 is PDF 1.2 and longer RC4 keys came with 1.4; crypt filters
  // of new security need 1.5, AES 1.6. A kept handler raises nothing more.
  if (handler->keys.R < 4) return handler->keys.keyLength == 5 ? 2 : 4;
  if (!handler->setUpForSave) return 0;
  return handler->encryptionMode == kEncryptRc4With128 ? 5 : 6;
}

void ParseEncryptDict(EngineDocument* document, CosObject* trailer) {
  EngineContext* context = document->context;
  SecurityHandler& handler = document->security;
  // The Encrypt dictionary itself is never encrypted: a direct one is read
  // as the trailer holds it, a referenced one is loaded while the document
  // is not yet marked encrypted. Anything else than a dictionary is refused
  // rather than taken for an unencrypted file, whose save would carry
  // ciphertext as plain data.
  CosObject* encrypt = CosDictGetRaw(trailer, WellKnownAtom(context, kNameEncrypt));
  if (encrypt->kind == kCosNull) return;
  uint32_t number = 0;
  if (encrypt->kind == kCosReference) {
    number = encrypt->reference.number;
    encrypt = CosLoadIndirect(document, number);
  }
  if (encrypt->kind != kCosDict) RaiseError(context, err::kInvalidEncrypt);

  CosObject* filter = CosDictGet(encrypt, WellKnownAtom(context, kNameFilter));
  if (filter->kind != kCosName) RaiseError(context, err::kInvalidEncrypt);
  if (filter->name != WellKnownAtom(context, kNameStandard)) {
    RaiseError(context, err::kUnsupportedEncrypt);
  }
  CosObject* v = CosDictGet(encrypt, WellKnownAtom(context, kNameV));
  CosObject* r = CosDictGet(encrypt, WellKnownAtom(context, kNameR));
  // P is a 32-bit field; some writers give it unsigned (4294967292 for -4).
  int64_t p = 0;
  if (v->kind != kCosInteger || r->kind != kCosInteger ||
      !CosGetWholeNumber(CosDictGet(encrypt, WellKnownAtom(context, kNameP)), p) ||
      p < INT32_MIN || p > UINT32_MAX) {
    RaiseError(context, err::kInvalidEncrypt);
  }
  CosObject* length = CosDictGet(encrypt, WellKnownAtom(context, kNameLength));
  int32_t keyLength = 5;
  if (length->kind == kCosInteger) {
    keyLength = length->integer / 8;
    if (keyLength < 5 || keyLength > 16) RaiseError(context, err::kUnsupportedEncrypt);
  } else if (length->kind != kCosNull) {
    RaiseError(context, err::kInvalidEncrypt);
  }
  SecurityKeys& keys = handler.keys;
  keys.V = v->integer;
  keys.R = r->integer;
  keys.P = static_cast<int32_t>(static_cast<uint32_t>(p));
  if ((keys.V != 1 && keys.V != 2 && keys.V != 4) || keys.R < 2 || keys.R > 4) {
    RaiseError(context, err::kUnsupportedEncrypt);
  }
  if (keys.R == 4 &&
      CosDictGet(encrypt, WellKnownAtom(context, kNameSubFilter))->kind != kCosNull) {
    RaiseError(context, err::kUnsupportedEncrypt);
  }
  ReadKeyEntry(document, encrypt, kNameO, keys.O);
  ReadKeyEntry(document, encrypt, kNameU, keys.U);

  // Some writers leave the identifier out. Other readers then take an empty
  // first string, so the keys were made with one, and a save writes it back
  // as an empty identifier; one that is there but malformed is still refused.
  CosObject* id = CosDictGet(trailer, WellKnownAtom(context, kNameID));
  if (id->kind == kCosNull) {
    handler.fileId = CosNewString(document, 0, nullptr, 0);
  } else if (id->kind == kCosArray && CosArrayGet(id, 0)->kind == kCosString) {
    handler.fileId = CosCopy(document, CosArrayGet(id, 0));
  } else {
    RaiseError(context, err::kInvalidEncrypt);
  }
  keys.fileId = handler.fileId->string.data;
  keys.fileIdLength = handler.fileId->string.length;

  keys.encryptMetadata = 1;
  handler.effName = kNoAtom;
  if (keys.V == 4) {
    const int32_t filterLength = ReadCryptFilters(document, encrypt);
    if (length->kind == kCosNull) {
      // A conforming AES file may leave Length out: the key is as long as
      // its crypt filter says, else 128 bits.
      keyLength = filterLength > 0 ? CryptFilterKeyLength(filterLength) : 16;
      if (keyLength < 5 || keyLength > 16) RaiseError(context, err::kUnsupportedEncrypt);
    }
  }
  keys.keyLength = keyLength;
  document->encrypted = 1;
  // A referenced dictionary is not written back as an ordinary object.
  if (number != 0) XrefFreeEntry(document, number);
}

CosObject* SecurityWriteEncryptDict(EngineDocument* document, SecurityHandler* handler) {
  CosObject* encrypt = CosNewDict(document, 1, 8);
  EngineTry(
      document->context, [&] { FillEncryptDict(document, encrypt, handler); },
      [&] { XrefFreeEntry(document, encrypt->number); });
  return encrypt;
}

}  // namespace tavex
