// ContentInfo and SignedData, which nest inside each other.
#include <cstring>

#include "engine/signing/pkcs7/pkcs7.h"

namespace tavex {
namespace {

// Pkcs7ContentTypeNid compares this against the first eight bytes of a nine-byte content type; the
// ninth byte then picks the Nid.
constexpr uint8_t kPkcs7Prefix[8] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07};

// Type-erased adapters that let the generic SET OF and stack routines encode, decode and free the
// element types held in SignedData. Pkcs7SignedDataFree also uses the free adapters.
constexpr auto kAlgorithmEncoder = Asn1ErasedEncode<X509Algorithm, X509AlgorithmEncode>;
constexpr auto kAlgorithmDecoder = Asn1ErasedDecode<X509Algorithm, X509AlgorithmDecode>;
constexpr auto kAlgorithmFree = Asn1ErasedFree<X509Algorithm, X509AlgorithmFree>;
constexpr auto kCertEncoder = Asn1ErasedEncode<X509Certificate, X509CertEncode>;
constexpr auto kCertDecoder = Asn1ErasedDecode<X509Certificate, X509CertDecode>;
constexpr auto kCertFree = Asn1ErasedFree<X509Certificate, X509CertFree>;
constexpr auto kCrlEncoder = Asn1ErasedEncode<X509Crl, X509CrlEncode>;
constexpr auto kCrlDecoder = Asn1ErasedDecode<X509Crl, X509CrlDecode>;
constexpr auto kCrlFree = Asn1ErasedFree<X509Crl, X509CrlFree>;
constexpr auto kSignerEncoder = Asn1ErasedEncode<Pkcs7SignerInfo, Pkcs7SignerInfoEncode>;
constexpr auto kSignerDecoder = Asn1ErasedDecode<Pkcs7SignerInfo, Pkcs7SignerInfoDecode>;
constexpr auto kSignerFree = Asn1ErasedFree<Pkcs7SignerInfo, Pkcs7SignerInfoFree>;

// Declared ahead because it and DecodeSignedDataAt call each other. depth counts how many
// SignedData levels enclose the ContentInfo being decoded.
Pkcs7ContentInfo* DecodeContentInfoAt(EngineContext* context, Pkcs7ContentInfo** slot,
                                      const uint8_t** input, int64_t available, int depth);

// Reads members in wire order: version, digestAlgorithms, contentInfo, optional [0] certificates,
// optional [1] crls, signerInfos. The inner ContentInfo gets depth + 1, so each SignedData level
// adds one to the nesting count.
Pkcs7SignedData* DecodeSignedDataAt(EngineContext* context, Pkcs7SignedData** slot,
                                    const uint8_t** input, int64_t available, int depth) {
  return Asn1DecodeInto(
      context, slot, [&] { return Pkcs7SignedDataNew(context); },
      [&](Pkcs7SignedData* data) { Pkcs7SignedDataFree(context, data); },
      [&](Pkcs7SignedData* data) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1IntegerDecode(context, &data->version, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1SetOfDecode(context, &data->digestAlgorithms, in, left, kAsn1Universal,
                                   kTagSet, kAlgorithmDecoder, kAlgorithmFree);
          });
          // Decoded before the optional sets because Pkcs7SignedDataEncode writes it third.
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return DecodeContentInfoAt(context, &data->contentInfo, in, left, depth + 1);
          });
          // 0xA0 is the constructed context-specific [0] header. When it is absent, this code
          // leaves certificates alone and goes on to the next member.
          if (Asn1CursorPeek(cursor, 0xA0)) {
            Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
              return Asn1SetOfDecode(context, &data->certificates, in, left, kAsn1ContextSpecific,
                                     0, kCertDecoder, kCertFree);
            });
          }
          // Same probe for [1], so a SignedData may carry crls with or without certificates.
          if (Asn1CursorPeek(cursor, 0xA1)) {
            Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
              return Asn1SetOfDecode(context, &data->crls, in, left, kAsn1ContextSpecific, 1,
                                     kCrlDecoder, kCrlFree);
            });
          }
          // Required, and decoded last to match the encoder.
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1SetOfDecode(context, &data->signerInfos, in, left, kAsn1Universal, kTagSet,
                                   kSignerDecoder, kSignerFree);
          });
        });
      });
}

// Decodes a ContentInfo at the given depth, then decodes its explicit [0] content by the Nid of
// the contentType just read. The depth check runs before any allocation or reading.
Pkcs7ContentInfo* DecodeContentInfoAt(EngineContext* context, Pkcs7ContentInfo** slot,
                                      const uint8_t** input, int64_t available, int depth) {
  // Trace: Pkcs7ContentInfoDecode starts at 0 and each SignedData passes depth + 1 inward. Depths
  // 0 to 4 are therefore read, and the ContentInfo inside a fifth nested SignedData, at depth 5,
  // raises.
  if (depth > kPkcs7MostNesting) RaiseError(context, err::kAsn1BadHeader);
  return Asn1DecodeInto(
      context, slot, [&] { return Pkcs7ContentInfoNew(context); },
      [&](Pkcs7ContentInfo* info) { Pkcs7ContentInfoFree(context, info); },
      [&](Pkcs7ContentInfo* info) {
        // The cached encoding and reserved length are dropped before parsing so that a reused
        // record does not keep those of its previous contents.
        EngineFree(context, info->encoding);
        info->encoding = nullptr;
        info->reservedLength = 0;
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          // Must run before contentType is decoded. Clear chooses the routine that frees the old
          // content from the old contentType, and would use the wrong one once a new type has been
          // read.
          Pkcs7ContentInfoClear(context, info);
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1ObjDecode(context, &info->contentType, in, left);
          });
          info->detached = 0;
          // A sequence holding only contentType is accepted; it is marked detached and content
          // stays null.
          if (Asn1SequenceAtEnd(cursor)) {
            info->detached = 1;
            return;
          }
          // Any member after contentType other than an explicit [0] is refused.
          if (!Asn1CursorPeek(cursor, 0xA0)) RaiseError(context, err::kAsn1BadHeader);
          // Read before the [0] is opened so that the switch sees the type that was just decoded.
          const Nid type = Pkcs7ContentTypeNid(info->contentType);
          Asn1DecodeExplicit(context, cursor, [&](const uint8_t** in, int64_t left) {
            switch (type) {
              case kNidPkcs7Data:
                info->content = Asn1OctetStringDecode(context, nullptr, in, left);
                break;
              case kNidPkcs7SignedData: {
                // depth is passed on unchanged; DecodeSignedDataAt adds one for its own inner
                // ContentInfo.
                auto* signedData = DecodeSignedDataAt(context, nullptr, in, left, depth);
                info->content = signedData;
                // A SignedData whose inner ContentInfo holds no content marks this outer record
                // detached too.
                if (!signedData->contentInfo->content) info->detached = 1;
                break;
              }
              case kNidPkcs7EncryptedData:
                info->content = Pkcs7EncryptedDataDecode(context, nullptr, in, left);
                break;
              // For Nids 63 to 65 (last OID byte 3, 4 or 5) content stays null, and HasContent and
              // EncodeContent treat these types as having an empty body.
              case 63:
              case 64:
              case 65:
                // Not decoded: the content is left unread.
                break;
              default:
                info->content = Asn1AnyDecode(context, nullptr, in, left);
                break;
            }
          });
        });
      });
}

// Writes only the body that goes inside the [0] wrapper, using the same Nid dispatch as the
// decoder. A null output measures without writing.
int EncodeContent(const Pkcs7ContentInfo* info, uint8_t** output) {
  switch (Pkcs7ContentTypeNid(info->contentType)) {
    case kNidPkcs7Data:
      return Asn1OctetStringEncode(static_cast<const Asn1String*>(info->content), output);
    case kNidPkcs7SignedData:
      return Pkcs7SignedDataEncode(static_cast<const Pkcs7SignedData*>(info->content), output);
    case kNidPkcs7EncryptedData:
      return Pkcs7EncryptedDataEncode(static_cast<const Pkcs7EncryptedData*>(info->content), output);
    // No body for these types, matching the decoder, which stores no content for them.
    case 63:
    case 64:
    case 65:
      return 0;
    default:
      return Asn1AnyEncode(static_cast<const Asn1Any*>(info->content), output);
  }
}

// Decides whether the [0] wrapper is written: true when content is set, and also for Nids 63 to
// 65, which decode without content.
bool HasContent(const Pkcs7ContentInfo* info) {
  const Nid type = Pkcs7ContentTypeNid(info->contentType);
  return info->content || (type >= 63 && type <= 65);
}

}  // namespace

// Example: a nine-byte object whose first eight bytes equal kPkcs7Prefix and whose last byte is 2
// yields 62. A last byte of 0 or 7, a different prefix, a null pointer or any other length yields
// 0.
Nid Pkcs7ContentTypeNid(const Asn1Object* contentType) {
  if (!contentType || contentType->length != 9 || !contentType->data) return 0;
  if (std::memcmp(contentType->data, kPkcs7Prefix, 8) != 0) return 0;
  const uint8_t last = contentType->data[8];
  return last >= 1 && last <= 6 ? 60 + last : 0;
}

// Fields are zeroed before anything that can raise, so the EngineTry cleanup can free a half-built
// record.
Pkcs7ContentInfo* Pkcs7ContentInfoNew(EngineContext* context) {
  auto* info = static_cast<Pkcs7ContentInfo*>(EngineAlloc(context, sizeof(Pkcs7ContentInfo)));
  *info = Pkcs7ContentInfo{nullptr, 0, 0, nullptr, nullptr};
  EngineTry(
      context, [&] { info->contentType = Asn1ObjNew(context); },
      [&] { Pkcs7ContentInfoFree(context, info); });
  return info;
}

// contentType is kept because it selects the free routine. Any Nid outside the three handled
// types, including 63 to 65 and unknown types, has its content freed as an Asn1Any.
void Pkcs7ContentInfoClear(EngineContext* context, Pkcs7ContentInfo* info) {
  EngineFree(context, info->encoding);
  info->encoding = nullptr;
  if (info->content) {
    switch (Pkcs7ContentTypeNid(info->contentType)) {
      case kNidPkcs7Data:
        Asn1StringFree(context, static_cast<Asn1String*>(info->content));
        break;
      case kNidPkcs7SignedData:
        Pkcs7SignedDataFree(context, static_cast<Pkcs7SignedData*>(info->content));
        break;
      case kNidPkcs7EncryptedData:
        Pkcs7EncryptedDataFree(context, static_cast<Pkcs7EncryptedData*>(info->content));
        break;
      default:
        Asn1AnyFree(context, static_cast<Asn1Any*>(info->content));
        break;
    }
  }
  info->content = nullptr;
}

void Pkcs7ContentInfoFree(EngineContext* context, Pkcs7ContentInfo* info) {
  if (!info) return;
  // Clear must run before contentType is freed, since it reads contentType.
  Pkcs7ContentInfoClear(context, info);
  Asn1ObjFree(context, info->contentType);
  EngineFree(context, info);
}

// Writes SEQUENCE { contentType, [0] EXPLICIT content } in definite-length form. The [0] is left
// out when HasContent is false, which is how a detached record with no content is written.
int Pkcs7ContentInfoEncode(const Pkcs7ContentInfo* info, uint8_t** output) {
  if (!info) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    int size = Asn1ObjEncode(info->contentType, out);
    if (HasContent(info)) {
      size += Asn1EncodeExplicit(out, 0, [&](uint8_t** o) { return EncodeContent(info, o); });
    }
    return size;
  });
}

// A null output returns the size without writing anything.
int Pkcs7ContentInfoEncodeIndefinite(const Pkcs7ContentInfo* info, uint8_t** output) {
  if (!info) return 0;
  const bool content = HasContent(info);
  // Each indefinite-length wrapper counts four bytes: its header plus the two closing zero bytes.
  // Example: a contentType of 11 bytes and a body of 100 bytes give 4 + 11 + 4 + 100 = 119.
  int size = 4 + Asn1ObjEncode(info->contentType, nullptr);
  if (content) size += 4 + EncodeContent(info, nullptr);
  if (output) {
    Asn1PutHeader(output, 2, 0, kTagSequence, kAsn1Universal);
    Asn1ObjEncode(info->contentType, output);
    if (content) {
      Asn1PutHeader(output, 2, 0, 0, kAsn1ContextSpecific);
      EncodeContent(info, output);
      *(*output)++ = 0;
      *(*output)++ = 0;
    }
    *(*output)++ = 0;
    *(*output)++ = 0;
  }
  return size;
}

Pkcs7ContentInfo* Pkcs7ContentInfoDecode(EngineContext* context, Pkcs7ContentInfo** slot,
                                         const uint8_t** input, int64_t available) {
  // Top-level entry at depth 0, so ContentInfos at depths 0 to 4 are accepted.
  return DecodeContentInfoAt(context, slot, input, available, 0);
}

// certificates and crls stay null from the memset because they are optional. If any allocation in
// the block raises, the cleanup frees what was already made.
Pkcs7SignedData* Pkcs7SignedDataNew(EngineContext* context) {
  auto* data = static_cast<Pkcs7SignedData*>(EngineAlloc(context, sizeof(Pkcs7SignedData)));
  std::memset(data, 0, sizeof(Pkcs7SignedData));
  EngineTry(
      context,
      [&] {
        data->version = Asn1IntegerNew(context);
        data->digestAlgorithms = Asn1StackNew(context);
        data->signerInfos = Asn1StackNew(context);
        data->contentInfo = Pkcs7ContentInfoNew(context);
      },
      [&] { Pkcs7SignedDataFree(context, data); });
  return data;
}

void Pkcs7SignedDataFree(EngineContext* context, Pkcs7SignedData* data) {
  if (!data) return;
  Asn1StringFree(context, data->version);
  Asn1StackFreeAll(data->digestAlgorithms, kAlgorithmFree);
  Asn1StackFreeAll(data->certificates, kCertFree);
  Asn1StackFreeAll(data->crls, kCrlFree);
  Asn1StackFreeAll(data->signerInfos, kSignerFree);
  // Through Pkcs7ContentInfoFree this also releases nested content, including any deeper
  // SignedData.
  Pkcs7ContentInfoFree(context, data->contentInfo);
  EngineFree(context, data);
}

// Member order here must match DecodeSignedDataAt: contentInfo third, then the optional [0]
// certificates and [1] crls, then signerInfos.
int Pkcs7SignedDataEncode(const Pkcs7SignedData* data, uint8_t** output) {
  if (!data) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    int size = Asn1IntegerEncode(data->version, out) +
               Asn1SetOfEncode(data->digestAlgorithms, out, kAlgorithmEncoder, 1, kAsn1Universal,
                               kTagSet) +
               Pkcs7ContentInfoEncode(data->contentInfo, out);
    // A stack with no entries is left out rather than written as an empty [0] set; the decoder
    // then finds no 0xA0 and skips it.
    if (Asn1StackCount(data->certificates) > 0) {
      size += Asn1SetOfEncode(data->certificates, out, kCertEncoder, 0, kAsn1ContextSpecific, 0);
    }
    if (Asn1StackCount(data->crls) > 0) {
      size += Asn1SetOfEncode(data->crls, out, kCrlEncoder, 1, kAsn1ContextSpecific, 1);
    }
    return size + Asn1SetOfEncode(data->signerInfos, out, kSignerEncoder, 1, kAsn1Universal, kTagSet);
  });
}

Pkcs7SignedData* Pkcs7SignedDataDecode(EngineContext* context, Pkcs7SignedData** slot,
                                       const uint8_t** input, int64_t available) {
  // Starts at depth 0, so the inner ContentInfo of a SignedData decoded here sits at depth 1.
  return DecodeSignedDataAt(context, slot, input, available, 0);
}

}  // namespace tavex
