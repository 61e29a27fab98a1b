// AES (FIPS 197) and the AES form of encrypted PDF strings and streams: a
// 16-byte initialisation vector, then the CBC ciphertext of the data and its
// padding.
#pragma once

#include <cstdint>

#include "engine/core/base/context.h"

namespace tavex {

// Round keys for up to 14 rounds (256-bit keys). Holds key material: wipe
// it with SecureZero when done.
struct AesKey {
  uint32_t encryptionRoundKeys[60];
  uint32_t decryptionRoundKeys[60];
  int32_t rounds;  // 10, 12 or 14
};

// keyBits is 128, 192 or 256; anything else raises "Other Error". The first
// call on a context builds the context's decryption-schedule tables.
void AesSetKey(EngineContext* context, AesKey* key, const uint8_t* keyBytes, uint32_t keyBits);
void AesEncryptBlock(EngineContext* context, const AesKey* key, const uint8_t input[16],
                     uint8_t output[16]);
void AesDecryptBlock(EngineContext* context, const AesKey* key, const uint8_t input[16],
                     uint8_t output[16]);

// CBC over the whole 16-byte blocks of length bytes (a shorter tail is left
// untouched); chain is the chaining value, updated in place so that calls can
// continue one another. output may be input itself.
void AesCbcEncrypt(EngineContext* context, const AesKey* key, uint8_t chain[16],
                   const uint8_t* input, uint8_t* output, uint32_t length);
void AesCbcDecrypt(EngineContext* context, const AesKey* key, uint8_t chain[16],
                   const uint8_t* input, uint8_t* output, uint32_t length);

// Fills out with length random bytes or raises "Other Error".
using RandomBytesFunction = void (*)(EngineContext* context, uint8_t* out, uint32_t length);

// The operating system's secure random source (getrandom).
void SystemRandomBytes(EngineContext* context, uint8_t* out, uint32_t length);

// Bytes that plainLength bytes take in AES form: the vector, the data and 1
// to 16 bytes of padding.
uint64_t AesEncryptedLength(uint32_t plainLength);

// Turns the plainLength bytes at the front of buffer into their AES form
// under the 128-bit key, in place; buffer must have room for
// AesEncryptedLength(plainLength) bytes. The vector comes from random, or
// from SystemRandomBytes when random is null. Returns the new length; a
// result beyond 32 bits raises "Out Of Bound".
uint32_t AesEncryptData(EngineContext* context, const uint8_t key[16], uint8_t* buffer,
                        uint32_t plainLength, RandomBytesFunction random);

// Decrypts AES-form data in place and moves the plaintext to the front of
// buffer; returns its length. Data of a length that is not 16 + a multiple
// of 16 (empty data in particular) is no AES form and stays as it is, length
// unchanged. The padding is removed only when it is well formed (the last p
// bytes all hold p, with p from 1 to 16); otherwise every decrypted byte is
// kept.
uint32_t AesDecryptData(EngineContext* context, const uint8_t key[16], uint8_t* buffer,
                        uint32_t length);

}  // namespace tavex
