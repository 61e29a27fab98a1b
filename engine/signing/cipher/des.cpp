// DES and triple DES. The S-boxes merged with the P permutation are built
// once from FIPS 46's tables; bit positions follow FIPS 46 (bit 1 is the
// most significant).
#include <array>
#include <cstring>

#include "engine/core/base/secure_zero.h"
#include "engine/signing/cipher/block_ciphers.h"
#include "engine/signing/cipher/cbc_detail.h"

namespace tavex {
namespace {

// Eight boxes of 64 entries, each read as four rows of sixteen: BuildSpTables indexes row * 16 +
// column.
constexpr uint8_t kSBoxes[8][64] = {
    {14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11,
     9, 5, 3, 8, 4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5,
     11, 3, 14, 10, 0, 6, 13},
    {15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10,
     6, 9, 11, 5, 0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2,
     11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14,
     12, 11, 15, 1, 13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7,
     4, 15, 14, 3, 11, 5, 2, 12},
    {7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12,
     1, 10, 14, 9, 10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8,
     9, 4, 5, 11, 12, 7, 2, 14},
    {2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10,
     3, 9, 8, 6, 4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13,
     6, 15, 0, 9, 10, 4, 5, 3},
    {12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14,
     0, 11, 3, 8, 9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10,
     11, 14, 1, 7, 6, 0, 8, 13},
    {4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12,
     2, 15, 8, 6, 1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7,
     9, 5, 0, 15, 14, 2, 3, 12},
    {13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11,
     0, 14, 9, 2, 7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13,
     15, 12, 9, 0, 3, 5, 6, 11},
};

// 1-based source bit positions, bit 1 being the most significant of the 32-bit S-box output. Only
// BuildSpTables reads it.
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// 1-based source positions for each of the 64 output bits. The final permutation uses the same
// table by scattering bits instead of gathering them.
constexpr uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4, 62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8, 57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// Selects 56 of the key's 64 bits; DesSetKey takes the first 28 as C and the rest as D.
constexpr uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Picks 48 of the 56 C‖D bits for a round; the first 24 go to subkeys[round][0] and the last 24 to
// [1].
constexpr uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                              23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                              41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                              44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// One position in rounds 1, 2, 9 and 16, two in the others.
constexpr uint8_t kRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

using SpTables = std::array<std::array<uint32_t, 64>, 8>;

// Folds P into each S-box: tables[box][input] is the box's four-bit output placed at its nibble
// (box 0 highest) and then permuted. A round can then OR eight lookups instead of permuting its
// result.
constexpr SpTables BuildSpTables() {
  SpTables tables{};
  for (int box = 0; box < 8; ++box) {
    for (int input = 0; input < 64; ++input) {
      // The six-bit input's outer bits choose the row and its middle four the column. Example:
      // input 33 (100001) gives row 3, column 0.
      const int row = ((input >> 4) & 2) | (input & 1);
      const int column = (input >> 1) & 15;
      const uint32_t value = kSBoxes[box][row * 16 + column];
      const uint32_t placed = value << (28 - 4 * box);
      uint32_t permuted = 0;
      for (int bit = 0; bit < 32; ++bit) {
        // Output bit number bit, counted from the top, copies source bit kP[bit].
        if (placed & (0x80000000u >> (kP[bit] - 1))) permuted |= 0x80000000u >> bit;
      }
      tables[box][input] = permuted;
    }
  }
  return tables;
}

// Being constexpr, the tables are computed during compilation.
constexpr SpTables kSp = BuildSpTables();

// Gathers bits: output bit i, most significant first, is input bit table[i], counted from the top
// of an inputBits-wide value. The result is right-aligned in outputBits bits. Example: with
// inputBits 64, an entry of 1 takes bit 63.
uint64_t Permute64(uint64_t input, const uint8_t* table, int outputBits, int inputBits) {
  uint64_t output = 0;
  for (int bit = 0; bit < outputBits; ++bit) {
    output = (output << 1) | ((input >> (inputBits - table[bit])) & 1);
  }
  return output;
}

// Undoes Permute64 with kInitialPermutation: the bit the initial permutation placed at position
// bit goes back to the position it was taken from.
uint64_t InversePermute64(uint64_t input) {
  uint64_t output = 0;
  for (int bit = 0; bit < 64; ++bit) {
    if ((input >> (63 - bit)) & 1) output |= uint64_t{1} << (64 - kInitialPermutation[bit]);
  }
  return output;
}

void InitialPermutation(uint32_t block[2]) {
  // block[0] holds the high 32 bits, as LoadBlock fills it from the first four bytes.
  const uint64_t value = (static_cast<uint64_t>(block[0]) << 32) | block[1];
  const uint64_t permuted = Permute64(value, kInitialPermutation, 64, 64);
  block[0] = static_cast<uint32_t>(permuted >> 32);
  block[1] = static_cast<uint32_t>(permuted);
}

void FinalPermutation(uint32_t block[2]) {
  const uint64_t value = (static_cast<uint64_t>(block[0]) << 32) | block[1];
  const uint64_t permuted = InversePermute64(value);
  block[0] = static_cast<uint32_t>(permuted >> 32);
  block[1] = static_cast<uint32_t>(permuted);
}

uint32_t RoundFunction(uint32_t right, const uint32_t subkey[2]) {
  // E: group i takes bits 4i to 4i + 5 (bit 0 being bit 32); reading from a
  // doubled, right-rotated copy gives every group its six bits in place.
  const uint32_t rotated = (right >> 1) | (right << 31);
  const uint64_t doubled = (static_cast<uint64_t>(rotated) << 32) | rotated;
  uint32_t output = 0;
  for (int box = 0; box < 8; ++box) {
    // Box 0's group, the top six bits, is FIPS bits 32, 1, 2, 3, 4 and 5. Box 7's group wraps
    // round to bits 28 to 32 and then 1.
    const uint32_t group = static_cast<uint32_t>(doubled >> (58 - 4 * box)) & 0x3F;
    // Each 24-bit subkey word holds four six-bit groups, the first highest, matching DesSetKey's
    // split of PC2's output.
    const uint32_t key = (subkey[box / 4] >> (18 - 6 * (box % 4))) & 0x3F;
    output |= kSp[box][group ^ key];
  }
  return output;
}

// Big-endian: bytes 0 to 3 become block[0] with byte 0 on top, and bytes 4 to 7 become block[1].
void LoadBlock(const uint8_t bytes[8], uint32_t block[2]) {
  for (int half = 0; half < 2; ++half) {
    block[half] = (static_cast<uint32_t>(bytes[4 * half]) << 24) |
                  (static_cast<uint32_t>(bytes[4 * half + 1]) << 16) |
                  (static_cast<uint32_t>(bytes[4 * half + 2]) << 8) | bytes[4 * half + 3];
  }
}

void StoreBlock(const uint32_t block[2], uint8_t bytes[8]) {
  for (int n = 0; n < 8; ++n) bytes[n] = static_cast<uint8_t>(block[n / 4] >> (24 - 8 * (n % 4)));
}

}  // namespace

// The key's eight bytes are read big-endian into one 64-bit value for PC1. C and D are its top and
// bottom 28 bits. Each round rotates both left within 28 bits by kRotations[round], then PC2
// selects that round's 48 bits.
void DesSetKey(const uint8_t key[8], DesKeySchedule* schedule) {
  uint64_t keyBits = 0;
  for (int n = 0; n < 8; ++n) keyBits = (keyBits << 8) | key[n];
  const uint64_t permuted = Permute64(keyBits, kPc1, 56, 64);
  uint32_t c = static_cast<uint32_t>(permuted >> 28) & 0x0FFFFFFF;
  uint32_t d = static_cast<uint32_t>(permuted) & 0x0FFFFFFF;
  for (int round = 0; round < 16; ++round) {
    for (int step = 0; step < kRotations[round]; ++step) {
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    const uint64_t joined = (static_cast<uint64_t>(c) << 28) | d;
    const uint64_t subkey = Permute64(joined, kPc2, 48, 56);
    schedule->subkeys[round][0] = static_cast<uint32_t>(subkey >> 24) & 0xFFFFFF;
    schedule->subkeys[round][1] = static_cast<uint32_t>(subkey) & 0xFFFFFF;
  }
  SecureZero(&keyBits, sizeof(keyBits));
}

void DesCryptBlock(uint32_t block[2], const DesKeySchedule* schedule, int encrypt) {
  uint32_t left = block[0];
  uint32_t right = block[1];
  for (int round = 0; round < 16; ++round) {
    // Decryption runs the same rounds with the subkeys in reverse order.
    const uint32_t* subkey = schedule->subkeys[encrypt ? round : 15 - round];
    const uint32_t next = left ^ RoundFunction(right, subkey);
    left = right;
    right = next;
  }
  // The loop swaps after every round, the last included, so storing right before left undoes that
  // final swap.
  block[0] = right;
  block[1] = left;
}

void Des3EncryptBlock(uint32_t block[2], const DesKeySchedule* first, const DesKeySchedule* second,
                      const DesKeySchedule* third) {
  // The initial and final permutations are applied once around all three passes. Between passes
  // the final permutation would be followed by the initial one, and the two cancel.
  InitialPermutation(block);
  // EDE: encrypt with the first schedule, decrypt with the second, encrypt with the third.
  DesCryptBlock(block, first, 1);
  DesCryptBlock(block, second, 0);
  DesCryptBlock(block, third, 1);
  FinalPermutation(block);
}

void Des3DecryptBlock(uint32_t block[2], const DesKeySchedule* first, const DesKeySchedule* second,
                      const DesKeySchedule* third) {
  InitialPermutation(block);
  // Undoes Des3EncryptBlock by running the inverse passes in reverse order.
  DesCryptBlock(block, third, 0);
  DesCryptBlock(block, second, 1);
  DesCryptBlock(block, first, 0);
  FinalPermutation(block);
}

ErrorCode Des3CbcCrypt(const uint8_t* input, uint8_t* output, size_t length,
                       const DesKeySchedule* first, const DesKeySchedule* second,
                       const DesKeySchedule* third, uint8_t chain[8], int encrypt) {
  // CbcCrypt8 checks the length, does the chaining and wipes its scratch; the lambda only picks
  // each block's direction.
  return CbcCrypt8(input, output, length, chain, encrypt, LoadBlock, StoreBlock,
                   [&](uint32_t block[2]) {
                     if (encrypt) {
                       Des3EncryptBlock(block, first, second, third);
                     } else {
                       Des3DecryptBlock(block, first, second, third);
                     }
                   });
}

}  // namespace tavex
