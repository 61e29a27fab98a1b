// PKCS#12 key files: the PFX structures, the MAC check, the decryption of
// the encrypted parts, and the search for the private key and the
// certificate that belongs to it. Also the PKCS#8 private-key info.
#pragma once

#include <cstdint>

#include "engine/signing/pkcs7/pkcs7.h"
#include "engine/signing/rsa/digest_info.h"
#include "engine/signing/rsa/rsa.h"

namespace tavex {

// safeContentsBag bags nest; deeper nesting than this is refused (0x50003).
inline constexpr int kPkcs12MostBagNesting = 8;

struct Pkcs12MacData {
  DigestInfo* mac;
  Asn1String* salt;
  Asn1String* iterations;  // null when absent
};

struct Pkcs12Pfx {
  Asn1String* version;
  Pkcs7ContentInfo* authSafes;
  Pkcs12MacData* macData;  // null when absent
};

// By bag type: keyBag a Pkcs8PrivateKeyInfo, pkcs8ShroudedKeyBag a
// DigestInfo (the EncryptedPrivateKeyInfo shape), certBag, crlBag and
// secretBag a Pkcs12CertBag, safeContentsBag an Asn1Stack of bags, any
// other an Asn1Any.
struct Pkcs12SafeBag {
  Asn1Object* type;
  void* value;
  Asn1Stack* attributes;  // X509Attribute, or null
};

// By cert type: x509Certificate and x509Crl an OCTET STRING,
// sdsiCertificate an IA5String, any other an Asn1Any.
struct Pkcs12CertBag {
  Asn1Object* type;
  void* value;
};

struct Pkcs8PrivateKeyInfo {
  Asn1String* version;
  X509Algorithm* algorithm;
  Asn1String* privateKey;  // OCTET STRING holding the key: wiped when freed
  Asn1Stack* attributes;   // X509Attribute, or null
};

Pkcs12Pfx* Pkcs12PfxNew(EngineContext* context);
void Pkcs12PfxFree(EngineContext* context, Pkcs12Pfx* record);
Pkcs12Pfx* Pkcs12PfxDecode(EngineContext* context, Pkcs12Pfx** slot, const uint8_t** input,
                           int64_t available);

Pkcs12MacData* Pkcs12MacDataNew(EngineContext* context);
void Pkcs12MacDataFree(EngineContext* context, Pkcs12MacData* record);
Pkcs12MacData* Pkcs12MacDataDecode(EngineContext* context, Pkcs12MacData** slot, const uint8_t** input,
                                   int64_t available);

Pkcs12SafeBag* Pkcs12SafeBagNew(EngineContext* context);
void Pkcs12SafeBagFree(EngineContext* context, Pkcs12SafeBag* record);
Pkcs12SafeBag* Pkcs12SafeBagDecode(EngineContext* context, Pkcs12SafeBag** slot, const uint8_t** input,
                                   int64_t available);

Pkcs12CertBag* Pkcs12CertBagNew(EngineContext* context);
void Pkcs12CertBagFree(EngineContext* context, Pkcs12CertBag* record);
Pkcs12CertBag* Pkcs12CertBagDecode(EngineContext* context, Pkcs12CertBag** slot, const uint8_t** input,
                                   int64_t available);

Pkcs8PrivateKeyInfo* Pkcs8PrivateKeyInfoNew(EngineContext* context);
void Pkcs8PrivateKeyInfoFree(EngineContext* context, Pkcs8PrivateKeyInfo* record);
Pkcs8PrivateKeyInfo* Pkcs8PrivateKeyInfoDecode(EngineContext* context, Pkcs8PrivateKeyInfo** slot, const uint8_t** input,
                                               int64_t available);

Nid Pkcs12SafeBagTypeNid(const Pkcs12SafeBag* bag);
Nid Pkcs12CertBagTypeNid(const Pkcs12CertBag* bag);

// rsaEncryption keys only (0x50006 for others).
RsaKey* RsaKeyFromPkcs8(EngineContext* context, const Pkcs8PrivateKeyInfo* info);

// The first value of an attribute, or null.
Asn1Any* Pkcs12GetBagAttribute(const Asn1Stack* attributes, Nid nid);

// flags: kPkcs12DecodeList decodes a SEQUENCE OF elements into a stack,
// else one element; kPkcs12WipePlain wipes the decrypted bytes;
// kPkcs12PasswordUnchecked says that no MAC has checked the password, so
// that bad padding over whole blocks, or decrypted bytes that are no DER of
// the element, are the sign of a wrong password and raise 0x50007.
inline constexpr int kPkcs12DecodeList = 1;
inline constexpr int kPkcs12WipePlain = 2;
inline constexpr int kPkcs12PasswordUnchecked = 4;
void* Pkcs12DecryptDecode(EngineContext* context, const X509Algorithm* algorithm,
                          Asn1Decoder decoder, Asn1Destructor destructor, const char* password,
                          int passwordLength, const Asn1String* octets, int flags);

// HMAC-SHA-1 only; another MAC digest raises 0x1001B "Unsupported encrypt
// Algorithm".
void Pkcs12ComputeMac(EngineContext* context, const Pkcs12Pfx* pfx, const char* password,
                      int passwordLength, uint8_t mac[20], int* macLength);
// 1 when the stored MAC matches (compared in constant time), else 0.
int Pkcs12VerifyMac(EngineContext* context, const Pkcs12Pfx* pfx, const char* password,
                    int passwordLength);

// Checks the MAC (0x50007 when it fails), then finds the key and the
// certificate paired with it by localKeyId; further certificates go onto
// the stack. A file without a MAC has its password checked by the
// decryption of its encrypted parts (0x50007 when that fails); one with
// neither MAC nor encryption takes any password. A key or certificate asked
// for and not found raises 0x50002; a key whose parts disagree 0x50008, and
// a certificate whose public key is not the key's 0x50009. Outputs may be
// null; after a failure they are empty.
int Pkcs12Parse(EngineContext* context, const Pkcs12Pfx* pfx, const char* password, RsaKey** key,
                X509Certificate** certificate, Asn1Stack** certificates);

}  // namespace tavex
