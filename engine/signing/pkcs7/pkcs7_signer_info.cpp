// SignerInfo, IssuerAndSerialNumber, EncryptedContentInfo, EncryptedData
// and RecipientInfo.
#include <cstring>

#include "engine/signing/pkcs7/pkcs7.h"

namespace tavex {
namespace {

// Adapters that let the generic SET OF and stack routines encode, decode and free X509Attribute
// elements.
constexpr auto kAttributeEncoder = Asn1ErasedEncode<X509Attribute, X509AttributeEncode>;
constexpr auto kAttributeDecoder = Asn1ErasedDecode<X509Attribute, X509AttributeDecode>;
constexpr auto kAttributeFree = Asn1ErasedFree<X509Attribute, X509AttributeFree>;

// Writes an attribute set under context tag [tag]: tag 0 for authenticatedAttributes and 1 for
// unauthenticatedAttributes. When the stack has no entries it returns 0 and writes nothing, so the
// optional field is omitted.
int EncodeAttributes(const Asn1Stack* attributes, uint8_t** output, int tag) {
  if (Asn1StackCount(attributes) < 1) return 0;
  return Asn1SetOfEncode(attributes, output, kAttributeEncoder, 1, kAsn1ContextSpecific, tag);
}

// Reads the optional [tag] set only when the next header is the constructed form of that tag: 0xA0
// for tag 0, 0xA1 for tag 1. When the set is absent, *attributes is left untouched.
void DecodeAttributes(EngineContext* context, Asn1Cursor* cursor, Asn1Stack** attributes, int tag) {
  if (!Asn1CursorPeek(cursor, 0xA0 | tag)) return;
  Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
    return Asn1SetOfDecode(context, attributes, in, left, kAsn1ContextSpecific, tag,
                           kAttributeDecoder, kAttributeFree);
  });
}

}  // namespace

// Both members are nulled before allocation so that the cleanup after a failed step frees only
// what was made.
Pkcs7IssuerSerial* Pkcs7IssuerSerialNew(EngineContext* context) {
  auto* record = static_cast<Pkcs7IssuerSerial*>(EngineAlloc(context, sizeof(Pkcs7IssuerSerial)));
  *record = Pkcs7IssuerSerial{nullptr, nullptr};
  EngineTry(
      context,
      [&] {
        record->issuer = X509NameNew(context);
        record->serialNumber = Asn1IntegerNew(context);
      },
      [&] { Pkcs7IssuerSerialFree(context, record); });
  return record;
}

void Pkcs7IssuerSerialFree(EngineContext* context, Pkcs7IssuerSerial* record) {
  if (!record) return;
  X509NameFree(context, record->issuer);
  Asn1StringFree(context, record->serialNumber);
  EngineFree(context, record);
}

// SEQUENCE of issuer name then serial integer; Pkcs7IssuerSerialDecode reads the same two members
// in the same order.
int Pkcs7IssuerSerialEncode(const Pkcs7IssuerSerial* record, uint8_t** output) {
  if (!record) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    return X509NameEncode(record->issuer, out) + Asn1IntegerEncode(record->serialNumber, out);
  });
}

// Both members are required; the issuer must come first, or the name decoder fails on the integer.
Pkcs7IssuerSerial* Pkcs7IssuerSerialDecode(EngineContext* context, Pkcs7IssuerSerial** slot,
                                           const uint8_t** input, int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return Pkcs7IssuerSerialNew(context); },
      [&](Pkcs7IssuerSerial* record) { Pkcs7IssuerSerialFree(context, record); },
      [&](Pkcs7IssuerSerial* record) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509NameDecode(context, &record->issuer, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1IntegerDecode(context, &record->serialNumber, in, left);
          });
        });
      });
}

// Builds a record from certificate->tbs's issuer and serialNumber. On any failure the cleanup
// frees the record.
Pkcs7IssuerSerial* Pkcs7IssuerSerialFromCert(EngineContext* context,
                                             const X509Certificate* certificate) {
  Pkcs7IssuerSerial* record = Pkcs7IssuerSerialNew(context);
  EngineTry(
      context,
      [&] {
        // The default issuer from Pkcs7IssuerSerialNew is freed and the field nulled before the
        // replacement is built. If Asn1Dup raises, the cleanup then sees null rather than freeing
        // the old name a second time.
        X509NameFree(context, record->issuer);
        record->issuer = nullptr;
        record->issuer = static_cast<X509Name*>(Asn1Dup(context, Asn1ErasedEncode<X509Name, X509NameEncode>,
                                                        Asn1ErasedDecode<X509Name, X509NameDecode>,
                                                        certificate->tbs->issuer));
        // Same order for the serial number, for the same reason.
        Asn1StringFree(context, record->serialNumber);
        record->serialNumber = nullptr;
        record->serialNumber = Asn1StringDup(context, certificate->tbs->serialNumber);
      },
      [&] { Pkcs7IssuerSerialFree(context, record); });
  return record;
}

// Both attribute stacks stay null from the memset because they are optional. Every other member
// gets a fresh default, and a failure frees the partial record.
Pkcs7SignerInfo* Pkcs7SignerInfoNew(EngineContext* context) {
  auto* info = static_cast<Pkcs7SignerInfo*>(EngineAlloc(context, sizeof(Pkcs7SignerInfo)));
  std::memset(info, 0, sizeof(Pkcs7SignerInfo));
  EngineTry(
      context,
      [&] {
        info->version = Asn1IntegerNew(context);
        info->issuerSerial = Pkcs7IssuerSerialNew(context);
        info->digestAlgorithm = X509AlgorithmNew(context);
        info->digestEncryptionAlgorithm = X509AlgorithmNew(context);
        info->encryptedDigest = Asn1OctetStringNew(context);
      },
      [&] { Pkcs7SignerInfoFree(context, info); });
  return info;
}

// The attribute stacks are released through kAttributeFree; the other members go through their own
// free routines.
void Pkcs7SignerInfoFree(EngineContext* context, Pkcs7SignerInfo* info) {
  if (!info) return;
  Asn1StringFree(context, info->version);
  Pkcs7IssuerSerialFree(context, info->issuerSerial);
  X509AlgorithmFree(context, info->digestAlgorithm);
  Asn1StackFreeAll(info->authenticatedAttributes, kAttributeFree);
  X509AlgorithmFree(context, info->digestEncryptionAlgorithm);
  Asn1StringFree(context, info->encryptedDigest);
  Asn1StackFreeAll(info->unauthenticatedAttributes, kAttributeFree);
  EngineFree(context, info);
}

// Wire order: version, issuerSerial, digestAlgorithm, optional [0] authenticatedAttributes,
// digestEncryptionAlgorithm, encryptedDigest, optional [1] unauthenticatedAttributes.
// Pkcs7SignerInfoDecode must read in exactly this order.
int Pkcs7SignerInfoEncode(const Pkcs7SignerInfo* info, uint8_t** output) {
  if (!info) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    return Asn1IntegerEncode(info->version, out) +
           Pkcs7IssuerSerialEncode(info->issuerSerial, out) +
           X509AlgorithmEncode(info->digestAlgorithm, out) +
           EncodeAttributes(info->authenticatedAttributes, out, 0) +
           X509AlgorithmEncode(info->digestEncryptionAlgorithm, out) +
           Asn1OctetStringEncode(info->encryptedDigest, out) +
           EncodeAttributes(info->unauthenticatedAttributes, out, 1);
  });
}

// Mirrors Pkcs7SignerInfoEncode. The two attribute sets are probed by tag, so a SignerInfo with
// neither set still decodes.
Pkcs7SignerInfo* Pkcs7SignerInfoDecode(EngineContext* context, Pkcs7SignerInfo** slot,
                                       const uint8_t** input, int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return Pkcs7SignerInfoNew(context); },
      [&](Pkcs7SignerInfo* info) { Pkcs7SignerInfoFree(context, info); },
      [&](Pkcs7SignerInfo* info) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1IntegerDecode(context, &info->version, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Pkcs7IssuerSerialDecode(context, &info->issuerSerial, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509AlgorithmDecode(context, &info->digestAlgorithm, in, left);
          });
          // Sits between the two algorithms, where Pkcs7SignerInfoEncode writes [0]. Moving it
          // breaks the match with the encoder.
          DecodeAttributes(context, cursor, &info->authenticatedAttributes, 0);
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509AlgorithmDecode(context, &info->digestEncryptionAlgorithm, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1OctetStringDecode(context, &info->encryptedDigest, in, left);
          });
          // Last member; when absent, the sequence simply ends after encryptedDigest.
          DecodeAttributes(context, cursor, &info->unauthenticatedAttributes, 1);
        });
      });
}

// contentType defaults to the kNidPkcs7Data object and encryptedContent stays null.
// Pkcs7EncryptedDataNew relies on these defaults.
Pkcs7EncContent* Pkcs7EncContentNew(EngineContext* context) {
  auto* content = static_cast<Pkcs7EncContent*>(EngineAlloc(context, sizeof(Pkcs7EncContent)));
  *content = Pkcs7EncContent{nullptr, nullptr, nullptr};
  EngineTry(
      context,
      [&] {
        content->contentType = Asn1ObjFromNid(context, kNidPkcs7Data);
        content->algorithm = X509AlgorithmNew(context);
      },
      [&] { Pkcs7EncContentFree(context, content); });
  return content;
}

void Pkcs7EncContentFree(EngineContext* context, Pkcs7EncContent* content) {
  if (!content) return;
  Asn1ObjFree(context, content->contentType);
  X509AlgorithmFree(context, content->algorithm);
  Asn1StringFree(context, content->encryptedContent);
  EngineFree(context, content);
}

// SEQUENCE of contentType, algorithm and, when present, the encrypted bytes under implicit context
// tag [0]. A null encryptedContent is simply left out.
int Pkcs7EncContentEncode(const Pkcs7EncContent* content, uint8_t** output) {
  if (!content) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    int size = Asn1ObjEncode(content->contentType, out) + X509AlgorithmEncode(content->algorithm, out);
    if (content->encryptedContent) {
      size += Asn1StringEncodeTagged(content->encryptedContent, out, 0, kAsn1ContextSpecific);
    }
    return size;
  });
}

// contentType and algorithm are required; the [0] content is optional and read last.
Pkcs7EncContent* Pkcs7EncContentDecode(EngineContext* context, Pkcs7EncContent** slot,
                                       const uint8_t** input, int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return Pkcs7EncContentNew(context); },
      [&](Pkcs7EncContent* content) { Pkcs7EncContentFree(context, content); },
      [&](Pkcs7EncContent* content) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1ObjDecode(context, &content->contentType, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509AlgorithmDecode(context, &content->algorithm, in, left);
          });
          // The optional encrypted bytes are read only when the next header matches 0x80 under the
          // kAsn1Constructed check. Otherwise encryptedContent is not touched.
          if (Asn1CursorPeek(cursor, 0x80, kAsn1Constructed)) {
            Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
              return Asn1StringDecodeTagged(context, &content->encryptedContent, in, left,
                                            kAsn1ContextSpecific, 0);
            });
          }
        });
      });
}

// Both members are allocated up front, and encContent comes with the defaults from
// Pkcs7EncContentNew. A failure frees the partial record.
Pkcs7EncryptedData* Pkcs7EncryptedDataNew(EngineContext* context) {
  auto* data = static_cast<Pkcs7EncryptedData*>(EngineAlloc(context, sizeof(Pkcs7EncryptedData)));
  *data = Pkcs7EncryptedData{nullptr, nullptr};
  EngineTry(
      context,
      [&] {
        data->version = Asn1IntegerNew(context);
        data->encContent = Pkcs7EncContentNew(context);
      },
      [&] { Pkcs7EncryptedDataFree(context, data); });
  return data;
}

void Pkcs7EncryptedDataFree(EngineContext* context, Pkcs7EncryptedData* data) {
  if (!data) return;
  Asn1StringFree(context, data->version);
  Pkcs7EncContentFree(context, data->encContent);
  EngineFree(context, data);
}

// SEQUENCE of version then EncryptedContentInfo, the order Pkcs7EncryptedDataDecode expects.
int Pkcs7EncryptedDataEncode(const Pkcs7EncryptedData* data, uint8_t** output) {
  if (!data) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    return Asn1IntegerEncode(data->version, out) + Pkcs7EncContentEncode(data->encContent, out);
  });
}

// No optional members: both version and encContent must be present.
Pkcs7EncryptedData* Pkcs7EncryptedDataDecode(EngineContext* context, Pkcs7EncryptedData** slot,
                                             const uint8_t** input, int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return Pkcs7EncryptedDataNew(context); },
      [&](Pkcs7EncryptedData* data) { Pkcs7EncryptedDataFree(context, data); },
      [&](Pkcs7EncryptedData* data) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1IntegerDecode(context, &data->version, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Pkcs7EncContentDecode(context, &data->encContent, in, left);
          });
        });
      });
}

// All four members are required and allocated up front. The zeroed fields let the cleanup free a
// half-built record.
Pkcs7RecipientInfo* Pkcs7RecipientInfoNew(EngineContext* context) {
  auto* info = static_cast<Pkcs7RecipientInfo*>(EngineAlloc(context, sizeof(Pkcs7RecipientInfo)));
  *info = Pkcs7RecipientInfo{nullptr, nullptr, nullptr, nullptr};
  EngineTry(
      context,
      [&] {
        info->version = Asn1IntegerNew(context);
        info->issuerSerial = Pkcs7IssuerSerialNew(context);
        info->keyEncryptionAlgorithm = X509AlgorithmNew(context);
        info->encryptedKey = Asn1OctetStringNew(context);
      },
      [&] { Pkcs7RecipientInfoFree(context, info); });
  return info;
}

void Pkcs7RecipientInfoFree(EngineContext* context, Pkcs7RecipientInfo* info) {
  if (!info) return;
  Asn1StringFree(context, info->version);
  Pkcs7IssuerSerialFree(context, info->issuerSerial);
  X509AlgorithmFree(context, info->keyEncryptionAlgorithm);
  Asn1StringFree(context, info->encryptedKey);
  EngineFree(context, info);
}

// Wire order: version, issuerSerial, keyEncryptionAlgorithm, encryptedKey.
// Pkcs7RecipientInfoDecode reads the same order.
int Pkcs7RecipientInfoEncode(const Pkcs7RecipientInfo* info, uint8_t** output) {
  if (!info) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    return Asn1IntegerEncode(info->version, out) + Pkcs7IssuerSerialEncode(info->issuerSerial, out) +
           X509AlgorithmEncode(info->keyEncryptionAlgorithm, out) +
           Asn1OctetStringEncode(info->encryptedKey, out);
  });
}

// All four members are required; there is no optional part to probe for.
Pkcs7RecipientInfo* Pkcs7RecipientInfoDecode(EngineContext* context, Pkcs7RecipientInfo** slot,
                                             const uint8_t** input, int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return Pkcs7RecipientInfoNew(context); },
      [&](Pkcs7RecipientInfo* info) { Pkcs7RecipientInfoFree(context, info); },
      [&](Pkcs7RecipientInfo* info) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1IntegerDecode(context, &info->version, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Pkcs7IssuerSerialDecode(context, &info->issuerSerial, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509AlgorithmDecode(context, &info->keyEncryptionAlgorithm, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1OctetStringDecode(context, &info->encryptedKey, in, left);
          });
        });
      });
}

}  // namespace tavex
