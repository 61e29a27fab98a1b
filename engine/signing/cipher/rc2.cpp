// RC2 (RFC 2268): key expansion with PITABLE, mixing and mashing rounds,
// words taken least significant byte first.
#include <cstring>

#include "engine/core/base/secure_zero.h"
#include "engine/signing/cipher/block_ciphers.h"
#include "engine/signing/cipher/cbc_detail.h"

namespace tavex {
namespace {

// Byte substitution used only by Rc2SetKey; every index there is either masked to a byte or is the
// XOR of two bytes, so it stays within 0 to 255.
constexpr uint8_t kPiTable[256] = {
    0xd9, 0x78, 0xf9, 0xc4, 0x19, 0xdd, 0xb5, 0xed, 0x28, 0xe9, 0xfd, 0x79, 0x4a, 0xa0, 0xd8, 0x9d,
    0xc6, 0x7e, 0x37, 0x83, 0x2b, 0x76, 0x53, 0x8e, 0x62, 0x4c, 0x64, 0x88, 0x44, 0x8b, 0xfb, 0xa2,
    0x17, 0x9a, 0x59, 0xf5, 0x87, 0xb3, 0x4f, 0x13, 0x61, 0x45, 0x6d, 0x8d, 0x09, 0x81, 0x7d, 0x32,
    0xbd, 0x8f, 0x40, 0xeb, 0x86, 0xb7, 0x7b, 0x0b, 0xf0, 0x95, 0x21, 0x22, 0x5c, 0x6b, 0x4e, 0x82,
    0x54, 0xd6, 0x65, 0x93, 0xce, 0x60, 0xb2, 0x1c, 0x73, 0x56, 0xc0, 0x14, 0xa7, 0x8c, 0xf1, 0xdc,
    0x12, 0x75, 0xca, 0x1f, 0x3b, 0xbe, 0xe4, 0xd1, 0x42, 0x3d, 0xd4, 0x30, 0xa3, 0x3c, 0xb6, 0x26,
    0x6f, 0xbf, 0x0e, 0xda, 0x46, 0x69, 0x07, 0x57, 0x27, 0xf2, 0x1d, 0x9b, 0xbc, 0x94, 0x43, 0x03,
    0xf8, 0x11, 0xc7, 0xf6, 0x90, 0xef, 0x3e, 0xe7, 0x06, 0xc3, 0xd5, 0x2f, 0xc8, 0x66, 0x1e, 0xd7,
    0x08, 0xe8, 0xea, 0xde, 0x80, 0x52, 0xee, 0xf7, 0x84, 0xaa, 0x72, 0xac, 0x35, 0x4d, 0x6a, 0x2a,
    0x96, 0x1a, 0xd2, 0x71, 0x5a, 0x15, 0x49, 0x74, 0x4b, 0x9f, 0xd0, 0x5e, 0x04, 0x18, 0xa4, 0xec,
    0xc2, 0xe0, 0x41, 0x6e, 0x0f, 0x51, 0xcb, 0xcc, 0x24, 0x91, 0xaf, 0x50, 0xa1, 0xf4, 0x70, 0x39,
    0x99, 0x7c, 0x3a, 0x85, 0x23, 0xb8, 0xb4, 0x7a, 0xfc, 0x02, 0x36, 0x5b, 0x25, 0x55, 0x97, 0x31,
    0x2d, 0x5d, 0xfa, 0x98, 0xe3, 0x8a, 0x92, 0xae, 0x05, 0xdf, 0x29, 0x10, 0x67, 0x6c, 0xba, 0xc9,
    0xd3, 0x00, 0xe6, 0xcf, 0xe1, 0x9e, 0xa8, 0x2c, 0x63, 0x16, 0x01, 0x3f, 0x58, 0xe2, 0x89, 0xa9,
    0x0d, 0x38, 0x34, 0x1b, 0xab, 0x33, 0xff, 0xb0, 0xbb, 0x48, 0x0c, 0x5f, 0xb9, 0xb1, 0xcd, 0x2e,
    0xc5, 0xf3, 0xdb, 0x47, 0xe5, 0xa5, 0x9c, 0x77, 0x0a, 0xa6, 0x20, 0x68, 0xfe, 0x7f, 0xc1, 0xad,
};

// Callers pass only counts from kMixShifts (1 to 5), so the right shift is by 11 to 15; value is
// promoted to int, and the cast drops the bits shifted past bit 15.
inline uint16_t Rotate16Left(uint16_t value, int bits) {
  return static_cast<uint16_t>((value << bits) | (value >> (16 - bits)));
}

// Undoes Rotate16Left for the same count; decryption uses it to reverse each mix step before
// subtracting.
inline uint16_t Rotate16Right(uint16_t value, int bits) {
  return static_cast<uint16_t>((value >> bits) | (value << (16 - bits)));
}

// Rotation for word i in every mix step; decryption indexes the same table, so its rotations
// mirror encryption's.
constexpr int kMixShifts[4] = {1, 2, 3, 5};

// Each 32-bit half gives two 16-bit words, low half first; block[0] = 0x44332211 gives r[0] =
// 0x2211 and r[1] = 0x4433.
void ToWords(const uint32_t block[2], uint16_t r[4]) {
  r[0] = static_cast<uint16_t>(block[0]);
  r[1] = static_cast<uint16_t>(block[0] >> 16);
  r[2] = static_cast<uint16_t>(block[1]);
  r[3] = static_cast<uint16_t>(block[1] >> 16);
}

// Exact inverse of ToWords: r[0] and r[2] become the low halves.
void FromWords(const uint16_t r[4], uint32_t block[2]) {
  block[0] = r[0] | (static_cast<uint32_t>(r[1]) << 16);
  block[1] = r[2] | (static_cast<uint32_t>(r[3]) << 16);
}

// Blocks as two words hold the eight bytes least significant first.
void LoadBlock(const uint8_t bytes[8], uint32_t block[2]) {
  // Bytes 0-3 build block[0] and bytes 4-7 build block[1], each lowest byte first, so together
  // with ToWords bytes 0 and 1 become r[0].
  for (int half = 0; half < 2; ++half) {
    block[half] = bytes[4 * half] | (static_cast<uint32_t>(bytes[4 * half + 1]) << 8) |
                  (static_cast<uint32_t>(bytes[4 * half + 2]) << 16) |
                  (static_cast<uint32_t>(bytes[4 * half + 3]) << 24);
  }
}

void StoreBlock(const uint32_t block[2], uint8_t bytes[8]) {
  // n / 4 picks the half and n % 4 the byte within it; n = 5 takes bits 8-15 of block[1].
  for (int n = 0; n < 8; ++n) bytes[n] = static_cast<uint8_t>(block[n / 4] >> (8 * (n % 4)));
}

}  // namespace

// Returns err::kOther for key lengths outside 1 to 128 and leaves key untouched; otherwise fills
// all 64 key words and returns 0. An effectiveBits outside 1 to 1024 is treated as 1024.
ErrorCode Rc2SetKey(Rc2Key* key, int keyLength, const uint8_t* keyBytes, int effectiveBits) {
  if (keyLength < 1 || keyLength > 128) return err::kOther;
  if (effectiveBits <= 0 || effectiveBits > 1024) effectiveBits = 1024;
  uint8_t expanded[128];
  std::memcpy(expanded, keyBytes, static_cast<size_t>(keyLength));
  for (int n = keyLength; n < 128; ++n) {
    // Each new byte depends on the previous byte and the byte keyLength places back; with a 5-byte
    // key, byte 5 comes from bytes 4 and 0.
    expanded[n] = kPiTable[(expanded[n - 1] + expanded[n - keyLength]) & 0xFF];
  }
  // Reduce to the effective key bits.
  const int t8 = (effectiveBits + 7) / 8;
  // Keeps only the low effectiveBits mod 8 bits of the first effective byte: 40 bits give t8 = 5
  // and tm = 0xFF, 63 bits give t8 = 8 and tm = 0x7F.
  const uint8_t tm = static_cast<uint8_t>(0xFF >> (8 * t8 - effectiveBits));
  // Only the byte at 128 - t8 is masked. The loop below runs downwards, so each byte before it is
  // rebuilt from its already updated right neighbour; bytes above 128 - t8 keep their expanded
  // values.
  expanded[128 - t8] = kPiTable[expanded[128 - t8] & tm];
  for (int n = 127 - t8; n >= 0; --n) expanded[n] = kPiTable[expanded[n + 1] ^ expanded[n + t8]];
  for (int n = 0; n < 64; ++n) {
    // Pairs bytes least significant first: bytes 0 and 1 make words[0], and bytes 126 and 127 make
    // words[63].
    key->words[n] = expanded[2 * n] | (static_cast<uint32_t>(expanded[2 * n + 1]) << 8);
  }
  SecureZero(expanded, sizeof(expanded));
  return 0;
}

// Sixteen mix rounds use the key words in order, four per round, so j runs from 0 to 63. The two
// mash steps read key words by data value instead of by j.
void Rc2EncryptBlock(uint32_t block[2], const Rc2Key* key) {
  uint16_t r[4];
  ToWords(block, r);
  int j = 0;
  for (int round = 0; round < 16; ++round) {
    // Mixing rounds 0-4, 5-10 and 11-15, mashing after the fifth and the eleventh.
    for (int i = 0; i < 4; ++i) {
      // Where r[i-1] has a 1 bit the sum takes r[i-2]'s bit, otherwise r[i-3]'s. The two masked
      // terms never share a bit, so adding them equals ORing them. Words earlier in the same round
      // are already updated.
      r[i] = static_cast<uint16_t>(r[i] + key->words[j++] + (r[(i + 3) & 3] & r[(i + 2) & 3]) +
                                   (~r[(i + 3) & 3] & r[(i + 1) & 3]));
      r[i] = Rotate16Left(r[i], kMixShifts[i]);
    }
    // Applied after the fifth and eleventh mixing rounds. Each word adds the key word chosen by
    // the low six bits of its left neighbour, and for i > 0 that neighbour has already been
    // mashed.
    if (round == 4 || round == 10) {
      for (int i = 0; i < 4; ++i) r[i] = static_cast<uint16_t>(r[i] + key->words[r[(i + 3) & 3] & 63]);
    }
  }
  FromWords(r, block);
  SecureZero(r, sizeof(r));
}

// Runs encryption backwards: key words 63 down to 0, and words 3 down to 0 in each round, each
// rotated right before subtracting. Each step therefore sees the same neighbour values that the
// matching encryption step saw.
void Rc2DecryptBlock(uint32_t block[2], const Rc2Key* key) {
  uint16_t r[4];
  ToWords(block, r);
  int j = 63;
  for (int round = 15; round >= 0; --round) {
    for (int i = 3; i >= 0; --i) {
      r[i] = Rotate16Right(r[i], kMixShifts[i]);
      r[i] = static_cast<uint16_t>(r[i] - key->words[j--] - (r[(i + 3) & 3] & r[(i + 2) & 3]) -
                                   (~r[(i + 3) & 3] & r[(i + 1) & 3]));
    }
    // The check comes after undoing rounds 5 and 11, which places each unmash between the same
    // rounds that encryption mashed between.
    if (round == 5 || round == 11) {
      for (int i = 3; i >= 0; --i) r[i] = static_cast<uint16_t>(r[i] - key->words[r[(i + 3) & 3] & 63]);
    }
  }
  FromWords(r, block);
  SecureZero(r, sizeof(r));
}

// Lets CbcCrypt8 do the chaining with the byte order set by LoadBlock and StoreBlock, and returns
// its code. The lambda picks the direction for each block from encrypt.
ErrorCode Rc2CbcCrypt(const uint8_t* input, uint8_t* output, size_t length, const Rc2Key* key,
                      uint8_t chain[8], int encrypt) {
  return CbcCrypt8(input, output, length, chain, encrypt, LoadBlock, StoreBlock,
                   [&](uint32_t block[2]) {
                     encrypt ? Rc2EncryptBlock(block, key) : Rc2DecryptBlock(block, key);
                   });
}

}  // namespace tavex
