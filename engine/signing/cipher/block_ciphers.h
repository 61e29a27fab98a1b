// DES (FIPS 46), three-key triple DES (EDE) and RC2 (RFC 2268) with CBC:
// the ciphers PKCS#12 key files protect their contents with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/context.h"

namespace tavex {

inline constexpr int kCipherBlockLength = 8;

// Sixteen rounds of two words each: the round's six-bit key groups 0-3 and
// 4-7.
struct DesKeySchedule {
  uint32_t subkeys[16][2];
};

void DesSetKey(const uint8_t key[8], DesKeySchedule* schedule);
// Sixteen rounds over (left, right) without the initial and final
// permutations; the halves come out swapped, ready for the final one.
void DesCryptBlock(uint32_t block[2], const DesKeySchedule* schedule, int encrypt);
void Des3EncryptBlock(uint32_t block[2], const DesKeySchedule* first, const DesKeySchedule* second,
                      const DesKeySchedule* third);
void Des3DecryptBlock(uint32_t block[2], const DesKeySchedule* first, const DesKeySchedule* second,
                      const DesKeySchedule* third);
// CBC over whole blocks; the chaining value is updated in place. A length
// that is not a multiple of 8 is refused with err::kOther and nothing is
// written.
ErrorCode Des3CbcCrypt(const uint8_t* input, uint8_t* output, size_t length,
                       const DesKeySchedule* first, const DesKeySchedule* second,
                       const DesKeySchedule* third, uint8_t chain[8], int encrypt);

// RFC 2268's K[0..63], each 16-bit word in a 32-bit slot.
struct Rc2Key {
  uint32_t words[64];
};

// Key lengths 1 to 128 bytes; others are refused with err::kOther.
// Effective bits of 0, below 1 or above 1024 mean 1024.
ErrorCode Rc2SetKey(Rc2Key* key, int keyLength, const uint8_t* keyBytes, int effectiveBits);
void Rc2EncryptBlock(uint32_t block[2], const Rc2Key* key);
void Rc2DecryptBlock(uint32_t block[2], const Rc2Key* key);
ErrorCode Rc2CbcCrypt(const uint8_t* input, uint8_t* output, size_t length, const Rc2Key* key,
                      uint8_t chain[8], int encrypt);

}  // namespace tavex
