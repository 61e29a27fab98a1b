// Modular exponentiation at the sizes of a 1024-bit RSA private operation:
// two 512-bit exponentiations through the primes (the goal for the whole
// private operation is under 2 ms), and one 1024-bit exponentiation for
// comparison.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/signing/bignum/bignum.h"

namespace {

using namespace tavex;

void Fill(BigDigit* digits, int count, uint32_t seed) {
  for (int i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    digits[i] = seed;
  }
  digits[count - 1] |= 0x80000000u;
}

void BM_ModExp(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0)) / 32;
  BigDigit base[kBigNumMaxDigits] = {}, exponent[kBigNumMaxDigits] = {},
           modulus[kBigNumMaxDigits] = {}, result[kBigNumMaxDigits];
  Fill(base, count - 1, 1);
  Fill(exponent, count, 2);
  Fill(modulus, count, 3);
  modulus[0] |= 1;
  for (auto _ : state) {
    BigNumModExp(result, base, exponent, count, modulus, count);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ModExp)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
