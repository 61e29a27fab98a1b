/*
 * Computes MD5 digests. Md5Init sets the four chaining words, Md5Update buffers input and folds
 * each completed 64-byte block into them through Md5Transform, and Md5Final pads the message,
 * appends its bit length and writes the state out as the digest. The bit count also gives how many
 * bytes are pending in buffer, so these calls must run in order on one context. Md5Final wipes the
 * context, so a context needs Md5Init again before it can be reused.
 */
#include "engine/core/security/md5.h"

#include <cstring>

#include "engine/core/base/secure_zero.h"

namespace tavex {
namespace {

// floor(|sin(i + 1)| * 2^32) for step i.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left rotations, four per round.
constexpr uint8_t kShift[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Every kShift entry lies between 4 and 23, so the right shift never reaches 32 bits.
constexpr uint32_t RotateLeft(uint32_t value, unsigned bits) {
  return (value << bits) | (value >> (32 - bits));
}

// Writes the least significant byte first, the byte order MD5 uses for the length and the digest.
void StoreLittleEndian(uint32_t value, uint8_t* out) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace

void Md5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t words[16];
  for (int n = 0; n < 16; ++n) {
    // Each 32-bit message word is read little-endian from four bytes.
    words[n] = uint32_t{block[4 * n]} | uint32_t{block[4 * n + 1]} << 8 |
               uint32_t{block[4 * n + 2]} << 16 | uint32_t{block[4 * n + 3]} << 24;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // The 64 steps form four rounds of 16, and each round has its own mixing function, word order
  // and rotations.
  for (int step = 0; step < 64; ++step) {
    const int round = step / 16;
    uint32_t mixed;
    int index;
    switch (round) {
      case 0:
        mixed = (b & c) | (~b & d);
        index = step;
        break;
      case 1:
        mixed = (b & d) | (c & ~d);
        // Round 2 visits words 1, 6, 11, 0 and so on: step 16 gives 81 % 16 = 1, and step 17 gives
        // 86 % 16 = 6.
        index = (5 * step + 1) % 16;
        break;
      case 2:
        mixed = b ^ c ^ d;
        // For example, step 32 gives 101 % 16 = 5, and step 33 gives 104 % 16 = 8.
        index = (3 * step + 5) % 16;
        break;
      default:
        mixed = c ^ (b | ~d);
        // For example, step 48 gives 336 % 16 = 0, and step 49 gives 343 % 16 = 7.
        index = (7 * step) % 16;
        break;
    }
    const uint32_t rotated =
        RotateLeft(a + mixed + kSine[step] + words[index], kShift[round][step % 4]);
    // The four words shift one place each step, and only b takes the newly mixed value.
    a = d;
    d = c;
    c = b;
    b += rotated;
  }
  // Adding this block's result to the incoming state chains each block onto the ones before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  // words held message bytes, which may be key material.
  SecureZero(words, sizeof words);
}

void Md5Init(Md5Context* context) {
  context->bitCount[0] = 0;
  context->bitCount[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void Md5Update(Md5Context* context, const uint8_t* bytes, uint32_t length) {
  // The number of bytes already pending in buffer is the byte count mod 64, taken from the low
  // bit-count word.
  uint32_t pending = (context->bitCount[0] >> 3) & 63;
  // Shifting by 3 loses the top 3 bits of length; these are added to the high word below, together
  // with a carry when the low word wraps. For example, a length of 0x20000000 gives bits = 0 and
  // adds 1 to the high word.
  const uint32_t bits = length << 3;
  context->bitCount[0] += bits;
  if (context->bitCount[0] < bits) ++context->bitCount[1];
  context->bitCount[1] += length >> 29;

  uint32_t done = 0;
  // For example, with 10 bytes pending and 100 new bytes, 54 complete the buffer, no further full
  // block fits (54 + 64 > 100), and 46 bytes stay pending.
  if (length >= 64 - pending) {
    done = 64 - pending;
    std::memcpy(context->buffer + pending, bytes, done);
    Md5Transform(context->state, context->buffer);
    for (; done + 64 <= length; done += 64) Md5Transform(context->state, bytes + done);
    pending = 0;
  }
  if (length > done) std::memcpy(context->buffer + pending, bytes + done, length - done);
}

void Md5Final(Md5Context* context, uint8_t digest[16]) {
  uint8_t lengthBytes[8];
  // The length bytes are taken before padding, because the padding's Md5Update raises bitCount
  // too.
  StoreLittleEndian(context->bitCount[0], lengthBytes);
  StoreLittleEndian(context->bitCount[1], lengthBytes + 4);
  // A 0x80 byte, zeros up to 56 mod 64, then the 64-bit bit count.
  static constexpr uint8_t kPadding[64] = {0x80};
  // For example, 3 pending bytes take 53 padding bytes to reach 56, while 60 pending bytes take 60
  // so that the count ends at 120, which is 56 + 64.
  const uint32_t pending = (context->bitCount[0] >> 3) & 63;
  Md5Update(context, kPadding, pending < 56 ? 56 - pending : 120 - pending);
  Md5Update(context, lengthBytes, 8);
  for (int n = 0; n < 4; ++n) StoreLittleEndian(context->state[n], digest + 4 * n);
  SecureZero(context, sizeof *context);
}

void Md5Digest(const uint8_t* bytes, uint32_t length, uint8_t digest[16]) {
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, bytes, length);
  Md5Final(&context, digest);  // reads all input before the first digest byte is written
}

}  // namespace tavex
