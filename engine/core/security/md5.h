// MD5 (RFC 1321): the digest of the standard security handler's key
// derivations and of new file identifiers.
#pragma once

#include <cstdint>

namespace tavex {

struct Md5Context {
  uint32_t bitCount[2];  // message length in bits, low word first
  uint32_t state[4];
  uint8_t buffer[64];  // the pending part of a block
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const uint8_t* bytes, uint32_t length);
// Writes the digest and wipes the context, which may have hashed key material.
void Md5Final(Md5Context* context, uint8_t digest[16]);
// One-shot digest; digest may overlap bytes.
void Md5Digest(const uint8_t* bytes, uint32_t length, uint8_t digest[16]);
// Folds one 64-byte block into the four state words.
void Md5Transform(uint32_t state[4], const uint8_t block[64]);

}  // namespace tavex
