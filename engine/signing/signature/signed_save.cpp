// The signed save. The objects before the signature dictionary go to the
// output as they are written, through the digest; the rest of the file is
// rendered once into memory, where the byte range is patched into it, the
// two ranges hashed, the signature signed and its hexadecimal digits put
// into the placeholder, and then written as it is. So the signed bytes are
// exactly the written bytes, whatever the encryption draws at random.
#include "engine/signing/signature/signed_save.h"

#include <cstring>
#include <string_view>

#include "engine/core/base/owned.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/objects/cos_put.h"
#include "engine/core/objects/xref.h"
#include "engine/core/security/object_crypt.h"
#include "engine/signing/digest/sha1.h"
#include "engine/signing/signature/signature.h"

namespace tavex {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// A stream that feeds every byte to the digest on its way to the output.
struct DigestingOutput {
  EngineStream* output;
  Sha1Context* digest;
};

uint32_t DigestingWrite(EngineContext*, void* user, const void* bytes, uint32_t count) {
  auto* target = static_cast<DigestingOutput*>(user);
  Sha1Update(target->digest, static_cast<const uint8_t*>(bytes), count);
  return StreamWrite(target->output, bytes, count);
}

uint32_t DigestingTell(EngineContext*, void* user) {
  return StreamTell(static_cast<DigestingOutput*>(user)->output);
}

// The signature dictionary as the file holds it: under encryption its copy
// is encrypted, then given back its Contents in the clear.
void WriteSignatureDict(EngineDocument* document, EngineStream* tail, const SaveSecurity& security,
                        CosObject* dict, uint32_t number, uint16_t generation) {
  if (!security.handler) {
    SaveWritePlainObject(tail, dict, number, generation);
    return;
  }
  CosObject* copy = CosCopy(document, dict);
  EngineFinally(
      document->context,
      [&] {
        SecurityCryptObject(document, copy, number, generation, kCryptEncrypt);
        CosObject* contents = CosDictGet(dict, WellKnownAtom(document->context, kNameContents));
        CosDictPutOrFree(copy, kNameContents, CosCopy(document, contents));
        SaveWritePlainObject(tail, copy, number, generation);
      },
      [&] { CosFree(copy); });
}

// Finds Contents and ByteRange in the dictionary's text. Only names precede
// Contents, whose hexadecimal string holds no '>'; ByteRange is the last
// key, so its last mention is the key itself whatever the texts before it
// hold.
void LocateInDictionary(EngineContext* context, std::string_view text, uint32_t base,
                        CosObject* byteRange, SignedTailLayout& layout) {
  const size_t contents = text.find("/Contents");
  const size_t open = contents == std::string_view::npos ? contents : text.find('<', contents);
  const size_t close = open == std::string_view::npos ? open : text.find('>', open);
  const size_t key = text.rfind("/ByteRange");
  const size_t array = key == std::string_view::npos ? key : text.find('[', key);
  if (close == std::string_view::npos || array == std::string_view::npos) {
    RaiseError(context, err::kOther);
  }
  layout.contentsStart = base + static_cast<uint32_t>(open);
  layout.contentsEnd = base + static_cast<uint32_t>(close) + 1;
  layout.byteRangeStart = base + static_cast<uint32_t>(array);
  layout.byteRangeLength = CosWrittenLength(byteRange);
}

// Writes the patched ByteRange over its placeholder text: the array keeps
// the placeholder's width, so nothing around it moves.
void PatchByteRangeText(EngineDocument* document, EngineStream* tail,
                        const SignedTailLayout& layout, CosObject* byteRange) {
  Owned<EngineStream> text(StreamNewMemory(document->context, layout.byteRangeLength));
  CosWrite(byteRange, text.get());
  if (StreamGetSize(text.get()) != layout.byteRangeLength) {
    RaiseError(document->context, err::kOther);
  }
  std::memcpy(StreamGetBuffer(tail) + layout.byteRangeStart, StreamGetBuffer(text.get()),
              layout.byteRangeLength);
}

// The signed value's hexadecimal digits between the angle brackets.
void PutContentsDigits(EngineDocument* document, EngineStream* tail, const SignedTailLayout& layout,
                       CosObject* dict) {
  CosObject* contents = CosDictGet(dict, WellKnownAtom(document->context, kNameContents));
  uint32_t length = 0;
  const uint8_t* bytes = CosGetString(contents, length);
  if (contents->kind != kCosString ||
      2 * uint64_t{length} + 2 != layout.contentsEnd - layout.contentsStart) {
    RaiseError(document->context, err::kOther);
  }
  uint8_t* digits = StreamGetBuffer(tail) + layout.contentsStart + 1;
  for (uint32_t i = 0; i < length; ++i) {
    digits[2 * i] = static_cast<uint8_t>(kHexDigits[bytes[i] >> 4]);
    digits[2 * i + 1] = static_cast<uint8_t>(kHexDigits[bytes[i] & 15]);
  }
}

}  // namespace

SignedTailLayout DocWriteSignedTail(EngineDocument* document, const SaveSecurity& security,
                                    uint32_t signatureNumber, uint32_t start, EngineStream* tail) {
  EngineContext* context = document->context;
  SignedTailLayout layout{};
  bool located = false;
  for (uint32_t i = signatureNumber; i < document->xrefCount; ++i) {
    if (document->xrefTable[i].state == kXrefFree) continue;
    CosObject* object = SaveLoadObject(document, i);
    XrefEntry& entry = document->xrefTable[i];
    if (entry.state == kXrefFree) continue;
    const uint32_t objectStart = StreamTell(tail);
    entry.offset = start + objectStart;
    if (i != signatureNumber) {
      SaveWriteObject(document, tail, security, object, i, entry.generation);
      continue;
    }
    WriteSignatureDict(document, tail, security, object, i, entry.generation);
    const std::string_view text(reinterpret_cast<const char*>(StreamGetBuffer(tail)) + objectStart,
                                StreamTell(tail) - objectStart);
    LocateInDictionary(context, text, objectStart,
                       CosDictGet(object, WellKnownAtom(context, kNameByteRange)), layout);
    located = true;
  }
  if (!located) RaiseError(context, err::kOther);
  CosObject* trailer = nullptr;
  EngineFinally(
      context,
      [&] {
        // Built after the objects: loading an object stream of the source
        // may have shortened the table.
        trailer = SaveBuildTrailer(document, security);
        SaveWriteClassicEnd(document, tail, trailer, start + StreamTell(tail));
      },
      [&] { CosFree(trailer); });
  return layout;
}

void DocWriteSigned(EngineDocument* document, EngineStream* output) {
  EngineContext* context = document->context;
  SignatureRecord* record = document->pendingSignature;
  SaveRequireCatalog(document);
  if (!record || !record->value) RaiseError(context, err::kAsn1InvalidObject);
  SaveGatherObjects(document, document->compactOnSave);
  SaveSecurity security;
  SaveChooseSecurity(document, security);
  Sha1Context digest;
  Sha1Init(&digest);
  DigestingOutput digesting{output, &digest};
  EngineStream* head = nullptr;
  EngineStream* tail = nullptr;
  EngineFinally(
      context,
      [&] {
        SaveMakeEncryptDict(document, security);
        SigWriteDictionary(document);
        SigWriteWidget(document);
        SigAddToAcroForm(document);
        SigAddToPage(document);
        CosObject* dict = record->signatureDict;
        const uint32_t signatureNumber = dict->number;

        head = StreamNewCallback(context, nullptr, DigestingWrite, DigestingTell, nullptr,
                                 DigestingTell, nullptr, nullptr, &digesting);
        SaveWriteHeader(document, head);
        for (uint32_t i = 1; i < signatureNumber; ++i) {
          if (document->xrefTable[i].state == kXrefFree) continue;
          CosObject* object = SaveLoadObject(document, i);
          XrefEntry& entry = document->xrefTable[i];
          if (entry.state == kXrefFree) continue;
          entry.offset = StreamTell(output);
          SaveWriteObject(document, head, security, object, i, entry.generation);
        }

        const uint32_t start = StreamTell(output);
        tail = StreamNewMemory(context, 0);
        const SignedTailLayout layout = DocWriteSignedTail(document, security, signatureNumber, start, tail);
        const uint32_t tailLength = StreamGetSize(tail);
        const uint32_t afterContents = start + layout.contentsEnd;
        SigPatchByteRange(document, static_cast<int32_t>(start + layout.contentsStart),
                          static_cast<int32_t>(afterContents),
                          static_cast<int32_t>(start + tailLength - afterContents));
        PatchByteRangeText(document, tail, layout,
                           CosDictGet(dict, WellKnownAtom(context, kNameByteRange)));

        const uint8_t* bytes = StreamGetBuffer(tail);
        Sha1Update(&digest, bytes, layout.contentsStart);
        Sha1Update(&digest, bytes + layout.contentsEnd, tailLength - layout.contentsEnd);
        uint8_t signedDigest[kSha1DigestLength];
        Sha1Final(&digest, signedDigest);
        SigSign(document, signedDigest, kSha1DigestLength);
        PutContentsDigits(document, tail, layout, dict);
        StreamWrite(output, StreamGetBuffer(tail), tailLength);
      },
      [&] {
        StreamClose(head);
        StreamClose(tail);
        SaveReleaseSecurity(document, security);
      });
  document->signOnSave = 0;
  document->pendingSignature = nullptr;
  SigFree(context, record);
}

}  // namespace tavex
