// Password-based encryption of PKCS#12 key files: the algorithm numbers,
// the PKCS#12 key derivation (also the MAC key's), a block-cipher context
// with init, update and final steps, and PbeDecrypt over them.
#pragma once

#include <cstdint>

#include "engine/signing/asn1/asn1_types.h"
#include "engine/signing/cipher/block_ciphers.h"
#include "engine/signing/x509/x509.h"

namespace tavex {

// The PBE algorithm numbers; only the two named ones are supported.
enum PbeAlgorithm : int {
  kPbeNone = 0,
  kPbeSha1TripleDes = 103,  // pbeWithSHAAnd3-KeyTripleDES-CBC
  kPbeSha1Rc2Bits40 = 106,  // pbeWithSHAAnd40BitRC2-CBC
};

// Derivation IDs of PKCS #12 Appendix B.
enum Pkcs12KeyId : int {
  kPkcs12KeyIdKey = 1,
  kPkcs12KeyIdIv = 2,
  kPkcs12KeyIdMac = 3,
};

// More iterations than this are refused (0x50006): a hostile key file
// could otherwise keep the derivation busy for hours.
inline constexpr uint64_t kPkcs12MostIterations = 1000000;

// PBEParameter: SEQUENCE { salt OCTET STRING, iterations INTEGER }.
struct PbeParam {
  Asn1String* salt;
  Asn1String* iterations;
};

PbeParam* PbeParamNew(EngineContext* context);
void PbeParamFree(EngineContext* context, PbeParam* parameters);
int PbeParamEncode(const PbeParam* parameters, uint8_t** output);
PbeParam* PbeParamDecode(EngineContext* context, PbeParam** slot, const uint8_t** input,
                         int64_t available);

struct CipherContext {
  EngineContext* context;
  int algorithm;  // PbeAlgorithm
  int encrypt;
  int buffered;
  int blockSize;
  int keyLength;
  int ivLength;
  uint8_t iv[kCipherBlockLength];
  uint8_t workingIv[kCipherBlockLength];  // the CBC chaining value
  uint8_t buffer[kCipherBlockLength];
  union {
    DesKeySchedule tripleDes[3];
    struct {
      int effectiveBits;
      Rc2Key key;
    } rc2;
  } keys;
};

int PbeAlgorithmFromOid(const Asn1Object* oid);

// The iteration count an INTEGER holds: 1 when absent, 0x50006 above
// kPkcs12MostIterations.
int Pkcs12IterationCount(EngineContext* context, const Asn1String* iterations);

// A password length of -1 means NUL-terminated; a null password has length 0.
// Only the legacy 3DES and 40-bit RC2 schemes are taken; any other
// algorithm raises 0x1001B "Unsupported encrypt Algorithm".
void PbeSelectCipher(EngineContext* context, const Asn1Object* oid, const char* password,
                     int encrypt, CipherContext* cipher, const Asn1Any* parameters,
                     int passwordLength);
void PbeDeriveKeyIv(EngineContext* context, CipherContext* cipher, const char* password,
                    int encrypt, const Asn1Any* parameters, int passwordLength);

// encrypt: 0 decrypts, -1 keeps the previous direction, anything else
// encrypts.
void CipherInit(EngineContext* context, CipherContext* cipher, const uint8_t* key, int encrypt,
                const uint8_t* iv);
void CipherUpdate(CipherContext* cipher, const uint8_t* input, int length, int* outCount,
                  uint8_t* output);
void CipherFinal(CipherContext* cipher, uint8_t* output, int* outCount);

// Gives a new buffer (the caller frees it, wiping it first when it holds
// a key) with the data run through the algorithm's cipher.
uint8_t* PbeDecrypt(EngineContext* context, const X509Algorithm* algorithm, const char* password,
                    int passwordLength, const uint8_t* data, int length, int* outLength,
                    int encrypt);

// The password as a BMPString with its two closing zero bytes. Password
// bytes are Windows-1252 (Latin-1 with the 0x80-0x9F extras), each becoming
// its UTF-16 code unit, which is what OpenSSL derives from the same text.
uint8_t* Pkcs12PasswordToBmp(EngineContext* context, const char* password, int length,
                             int* outLength);
void Pkcs12KeyGen(EngineContext* context, const uint8_t* bmpPassword, int bmpLength,
                  const uint8_t* salt, int saltLength, int id, int iterations, int outLength,
                  uint8_t* output);
void Pkcs12KeyGenAscii(EngineContext* context, const char* password, int passwordLength,
                       const uint8_t* salt, int saltLength, int id, int iterations, int outLength,
                       uint8_t* output);

}  // namespace tavex
