// PKCS#7 (cryptographic message syntax 1.5): ContentInfo, SignedData,
// SignerInfo, IssuerAndSerialNumber, EncryptedContentInfo, EncryptedData
// and RecipientInfo.
#pragma once

#include <cstdint>

#include "engine/signing/x509/x509.h"

namespace tavex {

// A ContentInfo inside a SignedData nests further ContentInfos; deeper
// nesting than this is refused (0x50003).
inline constexpr int kPkcs7MostNesting = 4;

// ContentInfo record. contentType picks how content is decoded, encoded and freed, so contentType
// must not be changed while content is set unless Pkcs7ContentInfoClear runs first; otherwise the
// old content is freed as the wrong type.
struct Pkcs7ContentInfo {
  uint8_t* encoding;  // the structure's DER encoding for a document, or null
  // Reset to 0 at the start of each decode.
  int64_t reservedLength;
  // Set to 1 by decoding when the sequence ends right after contentType, or when a signedData's
  // inner ContentInfo carries no content; set to 0 otherwise.
  int detached;
  // Owned by the record. Pkcs7ContentTypeNid maps it to the Nid that selects the type of content.
  Asn1Object* contentType;
  // By type: data an OCTET STRING Asn1String, signedData a
  // Pkcs7SignedData, encryptedData a Pkcs7EncryptedData, 63-65 none, any
  // other type an Asn1Any.
  void* content;
};

// SignedData record. New allocates version, digestAlgorithms, signerInfos and contentInfo and
// leaves certificates and crls null. On the wire contentInfo is third, before certificates, not
// last as declared here.
struct Pkcs7SignedData {
  Asn1String* version;
  Asn1Stack* digestAlgorithms;  // X509Algorithm
  // Written as [0] only when the stack has entries; decoded only when the next tag is 0xA0.
  Asn1Stack* certificates;      // X509Certificate, or null
  // Written as [1] only when the stack has entries; decoded only when the next tag is 0xA1.
  Asn1Stack* crls;              // X509Crl, or null
  Asn1Stack* signerInfos;       // Pkcs7SignerInfo
  Pkcs7ContentInfo* contentInfo;
};

// IssuerAndSerialNumber, encoded as a SEQUENCE of issuer then serialNumber.
// Pkcs7IssuerSerialFromCert fills it from a certificate's tbs fields.
struct Pkcs7IssuerSerial {
  X509Name* issuer;
  Asn1String* serialNumber;
};

struct Pkcs7SignerInfo {
  Asn1String* version;
  Pkcs7IssuerSerial* issuerSerial;
  X509Algorithm* digestAlgorithm;
  // Written as context tag [0] only when it holds at least one attribute.
  Asn1Stack* authenticatedAttributes;  // X509Attribute, or null
  X509Algorithm* digestEncryptionAlgorithm;
  Asn1String* encryptedDigest;
  // Written as context tag [1] only when it holds at least one attribute.
  Asn1Stack* unauthenticatedAttributes;  // X509Attribute, or null
};

// EncryptedContentInfo. New sets contentType to the kNidPkcs7Data object and algorithm to a fresh
// record.
struct Pkcs7EncContent {
  Asn1Object* contentType;
  X509Algorithm* algorithm;
  // Written under implicit context tag [0] only when non-null.
  Asn1String* encryptedContent;  // or null
};

struct Pkcs7EncryptedData {
  Asn1String* version;
  Pkcs7EncContent* encContent;
};

// RecipientInfo. All four members are required; New allocates each, and decoding reads them in
// declaration order with nothing optional.
struct Pkcs7RecipientInfo {
  Asn1String* version;
  Pkcs7IssuerSerial* issuerSerial;
  X509Algorithm* keyEncryptionAlgorithm;
  Asn1String* encryptedKey;
};

// Each New, Free, Encode and Decode group here follows the same contract. New returns a record
// with its required members allocated. Free returns at once on null. Encode returns 0 for a null
// record, otherwise the byte count. Pkcs7ContentInfoEncodeIndefinite calls the encoders with a
// null output only to measure.
Pkcs7ContentInfo* Pkcs7ContentInfoNew(EngineContext* context);
void Pkcs7ContentInfoFree(EngineContext* context, Pkcs7ContentInfo* record);
int Pkcs7ContentInfoEncode(const Pkcs7ContentInfo* record, uint8_t** output);
// Starts the nesting count at 0.
Pkcs7ContentInfo* Pkcs7ContentInfoDecode(EngineContext* context, Pkcs7ContentInfo** slot, const uint8_t** input,
                                         int64_t available);

Pkcs7SignedData* Pkcs7SignedDataNew(EngineContext* context);
void Pkcs7SignedDataFree(EngineContext* context, Pkcs7SignedData* record);
int Pkcs7SignedDataEncode(const Pkcs7SignedData* record, uint8_t** output);
Pkcs7SignedData* Pkcs7SignedDataDecode(EngineContext* context, Pkcs7SignedData** slot, const uint8_t** input,
                                       int64_t available);

Pkcs7SignerInfo* Pkcs7SignerInfoNew(EngineContext* context);
void Pkcs7SignerInfoFree(EngineContext* context, Pkcs7SignerInfo* record);
int Pkcs7SignerInfoEncode(const Pkcs7SignerInfo* record, uint8_t** output);
Pkcs7SignerInfo* Pkcs7SignerInfoDecode(EngineContext* context, Pkcs7SignerInfo** slot, const uint8_t** input,
                                       int64_t available);

Pkcs7IssuerSerial* Pkcs7IssuerSerialNew(EngineContext* context);
void Pkcs7IssuerSerialFree(EngineContext* context, Pkcs7IssuerSerial* record);
int Pkcs7IssuerSerialEncode(const Pkcs7IssuerSerial* record, uint8_t** output);
Pkcs7IssuerSerial* Pkcs7IssuerSerialDecode(EngineContext* context, Pkcs7IssuerSerial** slot, const uint8_t** input,
                                           int64_t available);

Pkcs7EncContent* Pkcs7EncContentNew(EngineContext* context);
void Pkcs7EncContentFree(EngineContext* context, Pkcs7EncContent* record);
int Pkcs7EncContentEncode(const Pkcs7EncContent* record, uint8_t** output);
Pkcs7EncContent* Pkcs7EncContentDecode(EngineContext* context, Pkcs7EncContent** slot, const uint8_t** input,
                                       int64_t available);

Pkcs7EncryptedData* Pkcs7EncryptedDataNew(EngineContext* context);
void Pkcs7EncryptedDataFree(EngineContext* context, Pkcs7EncryptedData* record);
int Pkcs7EncryptedDataEncode(const Pkcs7EncryptedData* record, uint8_t** output);
Pkcs7EncryptedData* Pkcs7EncryptedDataDecode(EngineContext* context, Pkcs7EncryptedData** slot, const uint8_t** input,
                                             int64_t available);

Pkcs7RecipientInfo* Pkcs7RecipientInfoNew(EngineContext* context);
void Pkcs7RecipientInfoFree(EngineContext* context, Pkcs7RecipientInfo* record);
int Pkcs7RecipientInfoEncode(const Pkcs7RecipientInfo* record, uint8_t** output);
Pkcs7RecipientInfo* Pkcs7RecipientInfoDecode(EngineContext* context, Pkcs7RecipientInfo** slot, const uint8_t** input,
                                             int64_t available);

// Same structure as Pkcs7ContentInfoEncode, but the SEQUENCE and [0] headers are indefinite-length
// and each is closed by two zero bytes.
int Pkcs7ContentInfoEncodeIndefinite(const Pkcs7ContentInfo* info, uint8_t** output);
// Returns 0 unless the object is nine bytes long and its first eight bytes match the fixed prefix.
Nid Pkcs7ContentTypeNid(const Asn1Object* contentType);
// Frees encoding and content and nulls them, but keeps contentType.
void Pkcs7ContentInfoClear(EngineContext* context, Pkcs7ContentInfo* info);
// Dereferences certificate->tbs, so both must be non-null.
Pkcs7IssuerSerial* Pkcs7IssuerSerialFromCert(EngineContext* context,
                                             const X509Certificate* certificate);

}  // namespace tavex
