// RSA keys and the PKCS#1 v1.5 operations: key records and their DER forms,
// the fixed key blocks the arithmetic works on, the public and private
// operations, block types 1 and 2, signing and verifying a DigestInfo, and
// a random pool over MD5 for type 2 padding.
#pragma once

#include <cstdint>

#include "engine/signing/asn1/asn1_types.h"

namespace tavex {

// The largest modulus the fixed-size arithmetic carries.
inline constexpr int kRsaMaxModulusBits = 1024;
inline constexpr int kRsaMaxModulusBytes = kRsaMaxModulusBits / 8;
inline constexpr int kRsaMaxPrimeBytes = kRsaMaxModulusBytes / 2;

// Status codes of the operations (returned, not raised).
inline constexpr int kRsaDataError = 0x401;
inline constexpr int kRsaLengthError = 0x406;
inline constexpr int kRsaNeedsRandom = 0x408;

// PKCS#1 RSAPrivateKey; every part an INTEGER, null when absent. A public
// key fills modulus and publicExponent only.
struct RsaKey {
  Asn1String* version;
  Asn1String* modulus;
  Asn1String* publicExponent;
  Asn1String* privateExponent;
  Asn1String* prime1;
  Asn1String* prime2;
  Asn1String* exponent1;    // d mod (p - 1)
  Asn1String* exponent2;    // d mod (q - 1)
  Asn1String* coefficient;  // q^-1 mod p
};

struct RsaPublicKeyBlock {
  uint32_t bits;
  uint8_t modulus[kRsaMaxModulusBytes];
  uint8_t exponent[kRsaMaxModulusBytes];
};

struct RsaPrivateKeyBlock {
  uint32_t bits;
  uint8_t modulus[kRsaMaxModulusBytes];
  uint8_t publicExponent[kRsaMaxModulusBytes];
  uint8_t exponent[kRsaMaxModulusBytes];
  uint8_t prime[2][kRsaMaxPrimeBytes];
  uint8_t primeExponent[2][kRsaMaxPrimeBytes];
  uint8_t coefficient[kRsaMaxPrimeBytes];
};

struct RandomPool {
  uint32_t bytesNeeded;
  uint8_t state[16];
  uint32_t outputAvailable;
  uint8_t output[16];
};

RsaKey* RsaKeyNew(EngineContext* context);
void RsaKeyFree(EngineContext* context, RsaKey* key);
int RsaKeyModulusBytes(const RsaKey* key);
int RsaPrivateKeyEncode(const RsaKey* key, uint8_t** output);
RsaKey* RsaPrivateKeyDecode(EngineContext* context, RsaKey** slot, const uint8_t** input,
                            int64_t available);
RsaKey* RsaPublicKeyDecode(EngineContext* context, RsaKey** slot, const uint8_t** input,
                           int64_t available);

// Raise err::kOther for a key the blocks cannot hold or that is not a
// consistent key (empty modulus, a zero prime, p × q other than n).
void RsaKeyToPublicBlock(EngineContext* context, const RsaKey* key, RsaPublicKeyBlock* block);
void RsaKeyToPrivateBlock(EngineContext* context, const RsaKey* key, RsaPrivateKeyBlock* block);

// What the parts of a private key say of it. Sound: n = p × q, dP and dQ
// agree with d and invert e modulo p - 1 and q - 1 (so e × d ≡ 1 modulo
// lcm(p - 1, q - 1)), the coefficient × q ≡ 1 (mod p), and a value taken
// through the private operation comes back through the public one.
// Beyond the arithmetic: a modulus longer than kRsaMaxModulusBytes or a
// prime longer than kRsaMaxPrimeBytes, which cannot be looked into here
// (and which signing refuses).
enum class RsaKeyState { kSound, kDamaged, kBeyondArithmetic };
RsaKeyState RsaKeyCheckPrivate(EngineContext* context, const RsaKey* key);

int RsaPublicOperation(uint8_t* output, int* outputLength, const uint8_t* input, int inputLength,
                       const RsaPublicKeyBlock* key);
// Through the primes; the result is checked with the public operation.
int RsaPrivateOperation(uint8_t* output, int* outputLength, const uint8_t* input, int inputLength,
                        const RsaPrivateKeyBlock* key);
int RsaPublicEncrypt(uint8_t* output, int* outputLength, const uint8_t* input, int inputLength,
                     const RsaPublicKeyBlock* key, RandomPool* pool);
int RsaPublicDecrypt(uint8_t* output, int* outputLength, const uint8_t* input, int inputLength,
                     const RsaPublicKeyBlock* key);
int RsaPrivateEncrypt(uint8_t* output, int* outputLength, const uint8_t* input, int inputLength,
                      const RsaPrivateKeyBlock* key);
int RsaPrivateDecrypt(uint8_t* output, int* outputLength, const uint8_t* input, int inputLength,
                      const RsaPrivateKeyBlock* key);

// Build the block on their own frame, run the operation and wipe the block;
// a non-zero status raises err::kOther with the output length set to -1.
void RsaKeyPrivateEncrypt(EngineContext* context, uint8_t* output, int* outputLength,
                          const uint8_t* input, int inputLength, const RsaKey* key);
void RsaKeyPrivateDecrypt(EngineContext* context, uint8_t* output, int* outputLength,
                          const uint8_t* input, int inputLength, const RsaKey* key);
void RsaKeyPublicDecrypt(EngineContext* context, uint8_t* output, int* outputLength,
                         const uint8_t* input, int inputLength, const RsaKey* key);

// The PKCS#1 v1.5 signature of a digest: exactly k bytes (the modulus
// length), leading zeros kept.
void RsaSign(EngineContext* context, Nid digestNid, const uint8_t* digest, int digestLength,
             uint8_t* output, int* outputLength, const RsaKey* key);
// 1 only when the signature opens to exactly 00 01 FF..FF 00 and the
// DigestInfo of that digest over all k bytes; every failure gives 0.
int RsaVerify(EngineContext* context, Nid digestNid, const uint8_t* digest, int digestLength,
              const uint8_t* signature, int signatureLength, const RsaKey* key);

void RandomPoolInit(RandomPool* pool);
void RandomPoolUpdate(RandomPool* pool, const uint8_t* seed, int length);
uint32_t RandomPoolBytesNeeded(const RandomPool* pool);
int RandomPoolGenerate(uint8_t* output, int length, RandomPool* pool);
void RandomPoolFinal(RandomPool* pool);
// Seeds the pool with the bytes it needs from the operating system
// (getrandom); err::kOther when the system cannot give them.
void RandomPoolSeedFromSystem(EngineContext* context, RandomPool* pool);

}  // namespace tavex
