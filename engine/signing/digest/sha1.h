// SHA-1 (FIPS 180-1) and HMAC-SHA-1 (RFC 2104): the digest of the signed
// byte ranges, of the PKCS#12 key derivation and of the key file's MAC.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavex {

inline constexpr int kSha1DigestLength = 20;
inline constexpr int kSha1BlockLength = 64;

struct Sha1Context {
  uint32_t bitCount[2];  // message length in bits, low word first
  uint32_t state[5];     // H0 to H4
  uint8_t block[kSha1BlockLength];
  uint32_t blockFill;
};

void Sha1Init(Sha1Context* context);
void Sha1Update(Sha1Context* context, const uint8_t* bytes, size_t length);
// Writes the digest and wipes the block buffer and bit count; the context
// is started again with Sha1Init before reuse.
void Sha1Final(Sha1Context* context, uint8_t digest[kSha1DigestLength]);
// Compresses the full block buffer.
void Sha1Transform(Sha1Context* context);

struct HmacSha1Context {
  Sha1Context working;
  Sha1Context inner;  // after the inner pad block
  Sha1Context outer;  // after the outer pad block
  uint32_t keyLength;
  uint8_t keyBlock[kSha1BlockLength];
};

// With a null key the key block of the previous initialisation is used.
void HmacSha1Init(HmacSha1Context* context, const uint8_t* key, size_t keyLength);
void HmacSha1Update(HmacSha1Context* context, const uint8_t* bytes, size_t length);
// Writes the MAC and wipes the digest states; the key block stays for an
// initialisation with a null key, so callers wipe the context when done.
void HmacSha1Final(HmacSha1Context* context, uint8_t mac[kSha1DigestLength]);

}  // namespace tavex
