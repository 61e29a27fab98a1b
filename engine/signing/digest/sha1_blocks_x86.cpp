// SHA-1 blocks on the x86 SHA extensions. The four working words A to D
// live in one register, A in the top lane; SHA1RNDS4 does four rounds of
// one kind (its immediate picks the function and constant), given E plus
// the first of the four message words in the top lane and the other three
// words below it. E for the next four rounds is A of the four before,
// rotated by 30 (SHA1NEXTE adds it to the message words). The schedule is
// four registers of four words each: SHA1MSG1 and SHA1MSG2 with an XOR
// make words t to t+3 from those sixteen words back.
#include "engine/signing/digest/sha1_blocks.h"

#ifdef TAVEX_SHA1_X86_EXTENSIONS

#include <cpuid.h>
#include <immintrin.h>

#include <utility>

#define TAVEX_SHA1_TARGET __attribute__((target("sha,sse4.1")))

namespace tavex {
namespace {

struct Registers {
  __m128i abcd;
  __m128i previousAbcd;  // before the last four rounds, for the next E
  __m128i message[4];    // words 4g to 4g+3 of group g in message[g % 4]
};

// Rounds 4 × Group to 4 × Group + 3.
template <int Group>
TAVEX_SHA1_TARGET inline void FourRounds(Registers& r, __m128i initialE) {
  __m128i& words = r.message[Group % 4];
  if constexpr (Group >= 4) {
    const __m128i partial = _mm_xor_si128(_mm_sha1msg1_epu32(words, r.message[(Group + 1) % 4]),
                                          r.message[(Group + 2) % 4]);
    words = _mm_sha1msg2_epu32(partial, r.message[(Group + 3) % 4]);
  }
  __m128i eAndWords;
  if constexpr (Group == 0) {
    eAndWords = _mm_add_epi32(initialE, words);
  } else {
    eAndWords = _mm_sha1nexte_epu32(r.previousAbcd, words);
  }
  r.previousAbcd = r.abcd;
  r.abcd = _mm_sha1rnds4_epu32(r.abcd, eAndWords, Group / 5);
}

template <int... Groups>
TAVEX_SHA1_TARGET inline void EightyRounds(Registers& r, __m128i initialE,
                                           std::integer_sequence<int, Groups...>) {
  (FourRounds<Groups>(r, initialE), ...);
}

}  // namespace

// Asked of CPUID directly: not every compiler's __builtin_cpu_supports
// knows "sha". Leaf 1 ECX bits 9 and 19 are SSSE3 and SSE4.1;
// leaf 7 subleaf 0 EBX bit 29 is SHA.
bool Sha1X86ExtensionsAvailable() {
  static const bool available = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 19)) || !(c & (1u << 9))) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & (1u << 29)) != 0;
  }();
  return available;
}

TAVEX_SHA1_TARGET void Sha1CompressBlocksX86(uint32_t state[5], const uint8_t* blocks,
                                             size_t count) {
  // Reverses the sixteen bytes: big-endian words, the first in the top lane.
  const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607, 0x08090a0b0c0d0e0f);
  // State order is A, B, C, D from the lowest lane up; the rounds want A on top.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; count > 0; --count, blocks += 64) {
    Registers r;
    r.abcd = abcd;
    r.previousAbcd = abcd;
    for (int n = 0; n < 4; ++n) {
      r.message[n] = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * n)), byteOrder);
    }
    EightyRounds(r, e, std::make_integer_sequence<int, 20>{});
    // E after the last four rounds is A before them rotated by 30.
    e = _mm_sha1nexte_epu32(r.previousAbcd, e);
    abcd = _mm_add_epi32(r.abcd, abcd);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

}  // namespace tavex

#endif  // TAVEX_SHA1_X86_EXTENSIONS
