// SHA-1 over whole 64-byte blocks: input is compressed straight from the
// caller's bytes where it can be, since signing hashes whole files.
#include "engine/signing/digest/sha1.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/core/base/secure_zero.h"
#include "engine/signing/digest/sha1_blocks.h"

namespace tavex {
namespace {

// H0 to H4 before any block; Sha1Init copies them into the context.
constexpr uint32_t kInitialState[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                       0xC3D2E1F0u};

// Every call here passes 1, 5 or 30, so neither shift is by 0 or 32.
inline uint32_t RotateLeft(uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

// The first byte is the most significant, which is how SHA-1 reads its message words.
inline uint32_t LoadBigEndian(const uint8_t* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

// Each round kind supplies the function F and the constant added in its twenty rounds;
// TwentyRounds takes one as a template argument.
struct Choose {
  // Takes c's bit where b has a 1 and d's bit elsewhere, with one operation fewer than (b & c) |
  // (~b & d).
  static uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
  static constexpr uint32_t kK = 0x5A827999u;
};
struct Parity {
  static uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
  static constexpr uint32_t kK = 0x6ED9EBA1u;
};
struct Majority {
  // A bit is set when at least two of b, c and d have it set.
  static uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); }
  static constexpr uint32_t kK = 0x8F1BBCDCu;
};
// Reuses Parity::F with its own constant for rounds 60 to 79.
struct LastParity : Parity {
  static constexpr uint32_t kK = 0xCA62C1D6u;
};

// The message schedule kept as a ring of 16 words: word t replaces word
// t - 16 once t reaches 16.
inline uint32_t ScheduleWord(uint32_t w[16], int t) {
  // Words 0 to 15 are the block's own words, already loaded into w.
  if (t < 16) return w[t];
  // Slot t & 15 still holds word t - 16 when it is read, and is only overwritten afterwards; t =
  // 20 reads slots 1, 12, 6 and 4, then writes slot 4.
  const uint32_t next = RotateLeft(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
  w[t & 15] = next;
  return next;
}

// Twenty rounds of one kind, five at a time so the five working words
// rotate by renaming instead of moving.
template <class Kind>
inline void TwentyRounds(uint32_t w[16], int first, uint32_t& a, uint32_t& b, uint32_t& c,
                         uint32_t& d, uint32_t& e) {
  // After five rounds the roles of a to e are back where they started, so the loop steps by 5. On
  // each line, the variable that receives the sum plays E and the one rotated by 30 plays B.
  for (int t = first; t < first + 20; t += 5) {
    e += RotateLeft(a, 5) + Kind::F(b, c, d) + Kind::kK + ScheduleWord(w, t);
    b = RotateLeft(b, 30);
    d += RotateLeft(e, 5) + Kind::F(a, b, c) + Kind::kK + ScheduleWord(w, t + 1);
    a = RotateLeft(a, 30);
    c += RotateLeft(d, 5) + Kind::F(e, a, b) + Kind::kK + ScheduleWord(w, t + 2);
    e = RotateLeft(e, 30);
    b += RotateLeft(c, 5) + Kind::F(d, e, a) + Kind::kK + ScheduleWord(w, t + 3);
    d = RotateLeft(d, 30);
    a += RotateLeft(b, 5) + Kind::F(c, d, e) + Kind::kK + ScheduleWord(w, t + 4);
    c = RotateLeft(c, 30);
  }
}

// Adds length × 8 to the 64-bit bit count held as two words. A carry is detected when the low word
// wraps below its old value: 0xFFFFFFF8 plus 16 bits gives 8 and adds 1 to the high word.
void CountBytes(Sha1Context* context, size_t length) {
  const uint64_t bits = static_cast<uint64_t>(length) * 8;
  const uint32_t low = context->bitCount[0] + static_cast<uint32_t>(bits);
  context->bitCount[1] += static_cast<uint32_t>(bits >> 32) + (low < context->bitCount[0] ? 1 : 0);
  context->bitCount[0] = low;
}

// Chooses the extension-based function only when it is compiled in and the processor reports the
// extensions; otherwise the portable one.
Sha1BlockFunction FastestBlockFunction() {
#ifdef TAVEX_SHA1_X86_EXTENSIONS
  if (Sha1X86ExtensionsAvailable()) return Sha1CompressBlocksX86;
#endif
  return Sha1CompressBlocksPortable;
}

std::atomic<Sha1BlockFunction>& ActiveBlockFunction() {
  // A function-local static, so it is initialised once, on the first call. It is atomic so that
  // Sha1UseBlockFunction can swap it while other calls load it.
  static std::atomic<Sha1BlockFunction> function{FastestBlockFunction()};
  return function;
}

void CompressBlocks(uint32_t state[5], const uint8_t* blocks, size_t count) {
  // Zero blocks skip the call, so Sha1Update can pass whatever whole count it finds, including 0.
  if (count > 0) ActiveBlockFunction().load(std::memory_order_relaxed)(state, blocks, count);
}

}  // namespace

// Compresses count whole blocks; the schedule, which may hold key bytes,
// is wiped once at the end.
void Sha1CompressBlocksPortable(uint32_t state[5], const uint8_t* blocks, size_t count) {
  // A 16-word schedule ring, reused block after block and wiped only once, after the last block.
  uint32_t w[16];
  for (; count > 0; --count, blocks += kSha1BlockLength) {
    for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian(blocks + 4 * t);
    // The rounds work on copies, and the additions below feed the block's result into the chaining
    // state.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    TwentyRounds<Choose>(w, 0, a, b, c, d, e);
    TwentyRounds<Parity>(w, 20, a, b, c, d, e);
    TwentyRounds<Majority>(w, 40, a, b, c, d, e);
    TwentyRounds<LastParity>(w, 60, a, b, c, d, e);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
  SecureZero(w, sizeof(w));
}

Sha1BlockFunction Sha1ActiveBlockFunction() {
  return ActiveBlockFunction().load(std::memory_order_relaxed);
}

// Returns the function it replaced, so a caller can restore it afterwards.
Sha1BlockFunction Sha1UseBlockFunction(Sha1BlockFunction function) {
  return ActiveBlockFunction().exchange(function);
}

// A null context is ignored. The bit count and blockFill start at zero through the memset.
void Sha1Init(Sha1Context* context) {
  if (!context) return;
  std::memset(context, 0, sizeof(*context));
  std::memcpy(context->state, kInitialState, sizeof(kInitialState));
}

// Expects context->block to hold a full 64 bytes, and empties the buffer afterwards.
void Sha1Transform(Sha1Context* context) {
  CompressBlocks(context->state, context->block, 1);
  context->blockFill = 0;
}

// Counts the bytes first, tops up a partly filled buffer, compresses whole blocks straight from
// the caller's bytes, then buffers the rest. With fill 10 and length 200: 54 bytes complete the
// buffer, 146 remain, 2 blocks (128 bytes) are compressed directly and 18 are buffered.
void Sha1Update(Sha1Context* context, const uint8_t* bytes, size_t length) {
  if (!context || !bytes || length == 0) return;
  CountBytes(context, length);
  if (context->blockFill > 0) {
    const size_t take = std::min<size_t>(length, kSha1BlockLength - context->blockFill);
    std::memcpy(context->block + context->blockFill, bytes, take);
    context->blockFill += static_cast<uint32_t>(take);
    bytes += take;
    length -= take;
    // The input ran out before the buffer filled, so nothing is compressed yet.
    if (context->blockFill < kSha1BlockLength) return;
    Sha1Transform(context);
  }
  const size_t whole = length / kSha1BlockLength;
  CompressBlocks(context->state, bytes, whole);
  bytes += whole * kSha1BlockLength;
  length -= whole * kSha1BlockLength;
  std::memcpy(context->block, bytes, length);
  context->blockFill = static_cast<uint32_t>(length);
}

void Sha1Final(Sha1Context* context, uint8_t digest[kSha1DigestLength]) {
  if (!context || !digest) return;
  const uint32_t high = context->bitCount[1];
  const uint32_t low = context->bitCount[0];
  // blockFill is at most 63 here, because Sha1Update never leaves a full buffer behind, so the
  // 0x80 marker always fits.
  context->block[context->blockFill++] = 0x80;
  // Past 56 there is no room for the 8-byte length, so this block is zero-filled and compressed,
  // and a second block follows. Fill 60 becomes 61 after the marker: 3 zeros, compress, then 56
  // zeros and the length.
  if (context->blockFill > 56) {
    std::memset(context->block + context->blockFill, 0, kSha1BlockLength - context->blockFill);
    Sha1Transform(context);
  }
  std::memset(context->block + context->blockFill, 0, 56 - context->blockFill);
  // The bit length is stored big-endian: the high word in bytes 56-59 and the low word in bytes
  // 60-63.
  for (int n = 0; n < 4; ++n) {
    context->block[56 + n] = static_cast<uint8_t>(high >> (24 - 8 * n));
    context->block[60 + n] = static_cast<uint8_t>(low >> (24 - 8 * n));
  }
  Sha1Transform(context);
  // Digest byte n is taken from state word n / 4, most significant byte first.
  for (int n = 0; n < kSha1DigestLength; ++n) {
    digest[n] = static_cast<uint8_t>(context->state[n / 4] >> (24 - 8 * (n % 4)));
  }
  SecureZero(context->block, sizeof(context->block));
  context->bitCount[0] = context->bitCount[1] = 0;
}

// Keys longer than 64 bytes are replaced by their 20-byte digest; shorter keys are copied in, and
// the zeroed block pads them out to 64.
void HmacSha1Init(HmacSha1Context* context, const uint8_t* key, size_t keyLength) {
  if (key) {
    std::memset(context->keyBlock, 0, sizeof(context->keyBlock));
    if (keyLength > kSha1BlockLength) {
      Sha1Context digest;
      Sha1Init(&digest);
      Sha1Update(&digest, key, keyLength);
      Sha1Final(&digest, context->keyBlock);
      SecureZero(&digest, sizeof(digest));
      context->keyLength = kSha1DigestLength;
    } else {
      std::memcpy(context->keyBlock, key, keyLength);
      context->keyLength = static_cast<uint32_t>(keyLength);
    }
  }
  uint8_t pad[kSha1BlockLength];
  // The inner (0x36) and outer (0x5C) pads are exactly one block each, so both states end up
  // holding the compressed pad and an empty buffer.
  for (int n = 0; n < kSha1BlockLength; ++n) pad[n] = context->keyBlock[n] ^ 0x36;
  Sha1Init(&context->inner);
  Sha1Update(&context->inner, pad, sizeof(pad));
  for (int n = 0; n < kSha1BlockLength; ++n) pad[n] = context->keyBlock[n] ^ 0x5C;
  Sha1Init(&context->outer);
  Sha1Update(&context->outer, pad, sizeof(pad));
  SecureZero(pad, sizeof(pad));
  // Message bytes go into working; outer is kept aside so that Final can start the outer hash
  // without rebuilding its pad.
  context->working = context->inner;
}

void HmacSha1Update(HmacSha1Context* context, const uint8_t* bytes, size_t length) {
  Sha1Update(&context->working, bytes, length);
}

void HmacSha1Final(HmacSha1Context* context, uint8_t mac[kSha1DigestLength]) {
  uint8_t inner[kSha1DigestLength] = {};
  Sha1Final(&context->working, inner);
  // The outer hash continues from the stored outer state over the 20-byte inner digest.
  context->working = context->outer;
  Sha1Update(&context->working, inner, sizeof(inner));
  Sha1Final(&context->working, mac);
  SecureZero(inner, sizeof(inner));
  SecureZero(&context->working, sizeof(context->working));
  SecureZero(&context->inner, sizeof(context->inner));
  SecureZero(&context->outer, sizeof(context->outer));
}

}  // namespace tavex
