// X.509 structures of the signing side.
#pragma once

#include <cstdint>

#include "engine/signing/asn1/asn1_types.h"
#include "engine/signing/rsa/rsa.h"

namespace tavex {

// AlgorithmIdentifier: the algorithm and its optional parameters.
struct X509Algorithm {
  Asn1Object* algorithm;
  Asn1Any* parameters;  // null when absent
};

X509Algorithm* X509AlgorithmNew(EngineContext* context);
void X509AlgorithmFree(EngineContext* context, X509Algorithm* algorithm);
int X509AlgorithmEncode(const X509Algorithm* algorithm, uint8_t** output);
X509Algorithm* X509AlgorithmDecode(EngineContext* context, X509Algorithm** slot,
                                   const uint8_t** input, int64_t available);

// A Name keeps the exact bytes it was decoded from; modified is set when
// its encoding must be rebuilt from the entries.
struct X509Name {
  Asn1Stack* entries;  // X509NameEntry, in encoding order
  Asn1Buffer* encoding;
  int modified;
};

// AttributeTypeAndValue; entries with one set index form one RDN SET.
struct X509NameEntry {
  Asn1Object* type;
  Asn1String* value;
  int setIndex;
  int setSize;  // content size of the SET starting here, filled on rebuild
};

struct X509Validity {
  Asn1String* notBefore;
  Asn1String* notAfter;
};

struct X509PublicKeyInfo {
  X509Algorithm* algorithm;
  Asn1String* publicKey;  // BIT STRING
  RsaKey* key;            // decoded on first use, owned
};

struct X509Extension {
  Asn1Object* identifier;
  int16_t critical;
  Asn1String* value;
};

// values: an Asn1Stack of Asn1Any when set is 1, else one Asn1Any.
struct X509Attribute {
  Asn1Object* type;
  int set;
  void* values;
};

struct X509Tbs {
  Asn1String* version;  // null: version 1, not written
  Asn1String* serialNumber;
  X509Algorithm* signature;
  X509Name* issuer;
  X509Validity* validity;
  X509Name* subject;
  X509PublicKeyInfo* publicKeyInfo;
  Asn1String* issuerUniqueId;
  Asn1String* subjectUniqueId;
  Asn1Stack* extensions;  // X509Extension, or null
};

// A decoded certificate keeps the bytes it was decoded from and is written
// back from them, so the issuer's signature always covers what is written.
struct X509Certificate {
  X509Tbs* tbs;
  X509Algorithm* signatureAlgorithm;
  Asn1String* signature;  // BIT STRING
  uint8_t* encoding;
  int64_t encodingLength;
};

struct X509Revoked {
  Asn1String* serialNumber;
  Asn1String* revocationDate;
  Asn1Stack* extensions;  // X509Extension, or null
  int sequence;
};

struct X509CrlInfo {
  Asn1String* version;
  X509Algorithm* signature;
  X509Name* issuer;
  Asn1String* thisUpdate;
  Asn1String* nextUpdate;
  Asn1Stack* revoked;     // X509Revoked
  Asn1Stack* extensions;  // X509Extension, or null
};

struct X509Crl {
  X509CrlInfo* info;
  X509Algorithm* signatureAlgorithm;
  Asn1String* signature;
};

X509Certificate* X509CertNew(EngineContext* context);
void X509CertFree(EngineContext* context, X509Certificate* record);
int X509CertEncode(const X509Certificate* record, uint8_t** output);
X509Certificate* X509CertDecode(EngineContext* context, X509Certificate** slot, const uint8_t** input,
                                int64_t available);

X509Tbs* X509TbsNew(EngineContext* context);
void X509TbsFree(EngineContext* context, X509Tbs* record);
int X509TbsEncode(const X509Tbs* record, uint8_t** output);
X509Tbs* X509TbsDecode(EngineContext* context, X509Tbs** slot, const uint8_t** input,
                       int64_t available);

X509Name* X509NameNew(EngineContext* context);
void X509NameFree(EngineContext* context, X509Name* record);
int X509NameEncode(const X509Name* record, uint8_t** output);
X509Name* X509NameDecode(EngineContext* context, X509Name** slot, const uint8_t** input,
                         int64_t available);

X509NameEntry* X509NameEntryNew(EngineContext* context);
void X509NameEntryFree(EngineContext* context, X509NameEntry* record);
int X509NameEntryEncode(const X509NameEntry* record, uint8_t** output);
X509NameEntry* X509NameEntryDecode(EngineContext* context, X509NameEntry** slot, const uint8_t** input,
                                   int64_t available);

X509Validity* X509ValidityNew(EngineContext* context);
void X509ValidityFree(EngineContext* context, X509Validity* record);
int X509ValidityEncode(const X509Validity* record, uint8_t** output);
X509Validity* X509ValidityDecode(EngineContext* context, X509Validity** slot, const uint8_t** input,
                                 int64_t available);

X509PublicKeyInfo* X509PublicKeyInfoNew(EngineContext* context);
void X509PublicKeyInfoFree(EngineContext* context, X509PublicKeyInfo* record);
int X509PublicKeyInfoEncode(const X509PublicKeyInfo* record, uint8_t** output);
X509PublicKeyInfo* X509PublicKeyInfoDecode(EngineContext* context, X509PublicKeyInfo** slot, const uint8_t** input,
                                           int64_t available);

X509Extension* X509ExtensionNew(EngineContext* context);
void X509ExtensionFree(EngineContext* context, X509Extension* record);
int X509ExtensionEncode(const X509Extension* record, uint8_t** output);
X509Extension* X509ExtensionDecode(EngineContext* context, X509Extension** slot, const uint8_t** input,
                                   int64_t available);

X509Attribute* X509AttributeNew(EngineContext* context);
void X509AttributeFree(EngineContext* context, X509Attribute* record);
int X509AttributeEncode(const X509Attribute* record, uint8_t** output);
X509Attribute* X509AttributeDecode(EngineContext* context, X509Attribute** slot, const uint8_t** input,
                                   int64_t available);

X509Revoked* X509RevokedNew(EngineContext* context);
void X509RevokedFree(EngineContext* context, X509Revoked* record);
int X509RevokedEncode(const X509Revoked* record, uint8_t** output);
X509Revoked* X509RevokedDecode(EngineContext* context, X509Revoked** slot, const uint8_t** input,
                               int64_t available);

X509CrlInfo* X509CrlInfoNew(EngineContext* context);
void X509CrlInfoFree(EngineContext* context, X509CrlInfo* record);
int X509CrlInfoEncode(const X509CrlInfo* record, uint8_t** output);
X509CrlInfo* X509CrlInfoDecode(EngineContext* context, X509CrlInfo** slot, const uint8_t** input,
                               int64_t available);

X509Crl* X509CrlNew(EngineContext* context);
void X509CrlFree(EngineContext* context, X509Crl* record);
int X509CrlEncode(const X509Crl* record, uint8_t** output);
X509Crl* X509CrlDecode(EngineContext* context, X509Crl** slot, const uint8_t** input,
                       int64_t available);

// The certificate's RSA key, owned by its key information: 0x50002
// without key material, 0x50006 for another key algorithm.
RsaKey* X509GetPublicKey(EngineContext* context, X509Certificate* certificate);
// 1 when the certificate's public key has the key's modulus and public
// exponent, else 0; errors of X509GetPublicKey pass.
int X509CertMatchesKey(EngineContext* context, X509Certificate* certificate, const RsaKey* key);
// Checks a private key and the certificate that is to carry it: the key's
// parts must agree (0x50008 "Private Key Is Damaged") and the certificate
// must carry its public key (0x50009 "Certificate Does Not Match Private
// Key"). Gives kSound, or kBeyondArithmetic for a key too large to look
// into, which is then only compared with the certificate.
RsaKeyState X509CertCheckKey(EngineContext* context, X509Certificate* certificate, const RsaKey* key);
// A new zero-terminated copy of the subject's first commonName, or null;
// the caller frees it with EngineFree.
char* X509GetSubjectCommonName(EngineContext* context, const X509Certificate* certificate);
void X509NameRebuild(X509Name* name);

}  // namespace tavex
