// Montgomery arithmetic: numbers are kept as x·R mod N with R = 2^(64·L)
// for an N of L limbs, where a product's reduction is a multiple of N
// chosen limb by limb to clear the low limbs, then a shift. The power is
// taken four exponent bits at a time from a table of the sixteen powers.
#include "engine/signing/bignum/montgomery_detail.h"

#include "engine/core/base/secure_zero.h"

namespace tavex {
namespace {

using Limb = uint64_t;
using Wide = unsigned __int128;

constexpr int kMaxLimbs = (kBigNumMaxDigits + 1) / 2;
constexpr int kWindowBits = 4;

struct Modulus {
  Limb n[kMaxLimbs];
  int limbs;
  Limb inverse;  // -N⁻¹ mod 2^64
};

void ToLimbs(Limb* limbs, int limbCount, const BigDigit* digits, int digitCount) {
  for (int i = 0; i < limbCount; ++i) {
    const Limb low = 2 * i < digitCount ? digits[2 * i] : 0;
    const Limb high = 2 * i + 1 < digitCount ? digits[2 * i + 1] : 0;
    limbs[i] = low | (high << 32);
  }
}

void FromLimbs(BigDigit* digits, int digitCount, const Limb* limbs) {
  for (int i = 0; i < digitCount; ++i) {
    digits[i] = static_cast<BigDigit>(limbs[i / 2] >> (32 * (i % 2)));
  }
}

// -x⁻¹ mod 2^64 for an odd x: x is its own inverse to 3 bits, and each
// Newton step doubles the correct bits.
Limb NegatedInverse(Limb x) {
  Limb inverse = x;
  for (int step = 0; step < 5; ++step) inverse *= 2 - x * inverse;
  return 0 - inverse;
}

// r = a·b·R⁻¹ mod N for a·b < N·R (coarsely integrated operand scanning):
// one row of a·b[i] is added, then the multiple of N that clears the low
// limb, and the sum shifts down one limb. r may be a or b.
void MontgomeryMultiply(Limb* r, const Limb* a, const Limb* b, const Modulus& m) {
  const int l = m.limbs;
  Limb t[kMaxLimbs + 2] = {};
  for (int i = 0; i < l; ++i) {
    Limb carry = 0;
    for (int j = 0; j < l; ++j) {
      const Wide sum = static_cast<Wide>(a[j]) * b[i] + t[j] + carry;
      t[j] = static_cast<Limb>(sum);
      carry = static_cast<Limb>(sum >> 64);
    }
    Wide top = static_cast<Wide>(t[l]) + carry;
    t[l] = static_cast<Limb>(top);
    t[l + 1] = static_cast<Limb>(top >> 64);
    const Limb factor = t[0] * m.inverse;
    carry = static_cast<Limb>((static_cast<Wide>(factor) * m.n[0] + t[0]) >> 64);
    for (int j = 1; j < l; ++j) {
      const Wide sum = static_cast<Wide>(factor) * m.n[j] + t[j] + carry;
      t[j - 1] = static_cast<Limb>(sum);
      carry = static_cast<Limb>(sum >> 64);
    }
    top = static_cast<Wide>(t[l]) + carry;
    t[l - 1] = static_cast<Limb>(top);
    t[l] = t[l + 1] + static_cast<Limb>(top >> 64);
  }
  // t < 2N: one subtraction at most, kept when it does not borrow past t[l].
  Limb difference[kMaxLimbs];
  Limb borrow = 0;
  for (int j = 0; j < l; ++j) {
    const Wide step = static_cast<Wide>(t[j]) - m.n[j] - borrow;
    difference[j] = static_cast<Limb>(step);
    borrow = static_cast<Limb>(step >> 64) & 1;
  }
  const bool keep = t[l] >= borrow;
  for (int j = 0; j < l; ++j) r[j] = keep ? difference[j] : t[j];
  SecureZero(t, sizeof(t));
  SecureZero(difference, sizeof(difference));
}

int ExponentBit(const BigDigit* c, int bit) { return (c[bit / 32] >> (bit % 32)) & 1; }

}  // namespace

void BigNumMontgomeryModExp(BigDigit* a, const BigDigit* b, const BigDigit* c, int cCount,
                            const BigDigit* d, int dCount) {
  Modulus m{};
  m.limbs = (dCount + 1) / 2;
  ToLimbs(m.n, m.limbs, d, dCount);
  m.inverse = NegatedInverse(m.n[0]);
  const int l = m.limbs;

  // R mod N by division, then R² mod N = (R mod N)² mod N.
  BigDigit digits[kBigNumMaxProductDigits] = {};
  BigDigit rModN[kBigNumMaxDigits + 1] = {};
  BigNumSetPow2(digits, 64 * l, 2 * l + 1);
  BigNumMod(rModN, digits, 2 * l + 1, d, dCount);
  BigNumModMult(digits, rModN, rModN, d, dCount);
  Limb one[kMaxLimbs] = {}, rSquared[kMaxLimbs] = {}, base[kMaxLimbs] = {};
  ToLimbs(one, l, rModN, dCount);
  ToLimbs(rSquared, l, digits, dCount);
  ToLimbs(base, l, b, dCount);

  // powers[k] = b^k in Montgomery form.
  Limb powers[1 << kWindowBits][kMaxLimbs] = {};
  for (int j = 0; j < l; ++j) powers[0][j] = one[j];
  MontgomeryMultiply(powers[1], base, rSquared, m);
  for (int k = 2; k < (1 << kWindowBits); ++k) MontgomeryMultiply(powers[k], powers[k - 1], powers[1], m);

  Limb accumulator[kMaxLimbs] = {};
  for (int j = 0; j < l; ++j) accumulator[j] = one[j];
  const int bits = BigNumBits(c, cCount);
  for (int top = (bits + kWindowBits - 1) / kWindowBits * kWindowBits; top > 0; top -= kWindowBits) {
    int window = 0;
    for (int bit = top - 1; bit >= top - kWindowBits; --bit) {
      MontgomeryMultiply(accumulator, accumulator, accumulator, m);
      window = 2 * window + (bit < bits ? ExponentBit(c, bit) : 0);
    }
    MontgomeryMultiply(accumulator, accumulator, powers[window], m);
  }
  // Out of Montgomery form: multiply by 1.
  Limb unit[kMaxLimbs] = {1};
  MontgomeryMultiply(accumulator, accumulator, unit, m);
  FromLimbs(a, dCount, accumulator);

  SecureZero(digits, sizeof(digits));
  SecureZero(rModN, sizeof(rModN));
  SecureZero(one, sizeof(one));
  SecureZero(rSquared, sizeof(rSquared));
  SecureZero(base, sizeof(base));
  SecureZero(powers, sizeof(powers));
  SecureZero(accumulator, sizeof(accumulator));
  SecureZero(&m, sizeof(m));
}

}  // namespace tavex
