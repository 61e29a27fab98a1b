// Big numbers. Digit products and quotients use 64-bit intermediates.
#include "engine/signing/bignum/bignum.h"

#include "engine/core/base/secure_zero.h"
#include "engine/signing/bignum/montgomery_detail.h"

namespace tavex {
namespace {

// Scratch sizes: a dividend of a full product plus the digit its
// normalising shift may add.
constexpr int kDividendDigits = kBigNumMaxProductDigits + 1;

template <size_t N>
void Wipe(BigDigit (&digits)[N]) {
  SecureZero(digits, sizeof(digits));
}

}  // namespace

// Reads big-endian bytes into little-endian digits, so the last byte becomes the low byte of a[0].
// Once the bytes run out the remaining digits are zero. Bytes in front of the last 4 × digits are
// never read. Example: bytes {0x01, 0x02, 0x03, 0x04, 0x05} with digits 2 give a[0] = 0x02030405
// and a[1] = 0x01.
void BigNumFromBytes(BigDigit* a, int digits, const uint8_t* bytes, int byteCount) {
  int at = byteCount - 1;
  for (int i = 0; i < digits; ++i) {
    BigDigit digit = 0;
    for (int shift = 0; shift < 32 && at >= 0; shift += 8, --at) {
      digit |= static_cast<BigDigit>(bytes[at]) << shift;
    }
    a[i] = digit;
  }
}

// Inverse of BigNumFromBytes: fills bytes from the end, low digit first, and stops when either
// side runs out. Leading bytes left over are zeroed, and digits that do not fit in byteCount are
// dropped.
void BigNumToBytes(uint8_t* bytes, int byteCount, const BigDigit* a, int digits) {
  int at = byteCount - 1;
  for (int i = 0; i < digits && at >= 0; ++i) {
    const BigDigit digit = a[i];
    for (int shift = 0; shift < 32 && at >= 0; shift += 8, --at) {
      bytes[at] = static_cast<uint8_t>(digit >> shift);
    }
  }
  for (; at >= 0; --at) bytes[at] = 0;
}

void BigNumCopy(BigDigit* a, const BigDigit* b, int count) {
  for (int i = 0; i < count; ++i) a[i] = b[i];
}

void BigNumZero(BigDigit* a, int count) {
  for (int i = 0; i < count; ++i) a[i] = 0;
}

// A count of zero, or an exponent outside 0 to 32·count − 1, leaves a all zero. Example: exponent
// 40 sets a[1] = 1 << 8.
void BigNumSetPow2(BigDigit* a, int exponent, int count) {
  BigNumZero(a, count);
  if (exponent < 0 || exponent >= 32 * count) return;
  a[exponent / 32] = BigDigit{1} << (exponent % 32);
}

// Digit sums are formed in 64 bits so bit 32 holds the carry. Returns the carry out of the top
// digit, 0 or 1. a may alias b or c because each digit is read before it is written.
BigDigit BigNumAdd(BigDigit* a, const BigDigit* b, const BigDigit* c, int count) {
  uint64_t carry = 0;
  for (int i = 0; i < count; ++i) {
    const uint64_t sum = static_cast<uint64_t>(b[i]) + c[i] + carry;
    a[i] = static_cast<BigDigit>(sum);
    carry = sum >> 32;
  }
  return static_cast<BigDigit>(carry);
}

BigDigit BigNumSub(BigDigit* a, const BigDigit* b, const BigDigit* c, int count) {
  uint64_t borrow = 0;
  for (int i = 0; i < count; ++i) {
    const uint64_t difference = static_cast<uint64_t>(b[i]) - c[i] - borrow;
    a[i] = static_cast<BigDigit>(difference);
    // When b[i] < c[i] + borrow the 64-bit difference wraps and sets every high bit, so bit 32
    // alone gives the borrow; 0 − 1 gives 0xFFFFFFFFFFFFFFFF and a borrow of 1.
    borrow = (difference >> 32) & 1;
  }
  return static_cast<BigDigit>(borrow);
}

BigDigit BigNumAddDigitMult(BigDigit* a, const BigDigit* b, BigDigit digit, const BigDigit* c,
                            int count) {
  if (digit == 0) {
    BigNumCopy(a, b, count);
    return 0;
  }
  uint64_t carry = 0;
  for (int i = 0; i < count; ++i) {
    // (2^32 − 1)² + 2·(2^32 − 1) = 2^64 − 1, so the product plus two digits never overflows the
    // 64-bit sum.
    const uint64_t sum = static_cast<uint64_t>(digit) * c[i] + b[i] + carry;
    a[i] = static_cast<BigDigit>(sum);
    carry = sum >> 32;
  }
  return static_cast<BigDigit>(carry);
}

// a = b − digit·c, returning what remains to be borrowed from the digit above; BigNumDivide
// subtracts it from the dividend's next digit.
BigDigit BigNumSubDigitMult(BigDigit* a, const BigDigit* b, BigDigit digit, const BigDigit* c,
                            int count) {
  if (digit == 0) {
    BigNumCopy(a, b, count);
    return 0;
  }
  uint64_t borrow = 0;
  for (int i = 0; i < count; ++i) {
    const uint64_t product = static_cast<uint64_t>(digit) * c[i] + borrow;
    const BigDigit low = static_cast<BigDigit>(product);
    borrow = product >> 32;
    // b[i] is read before a[i] is written since a may be b. A wrapped subtraction shows as a
    // result larger than before and adds one to the borrow.
    const BigDigit before = b[i];
    a[i] = before - low;
    if (a[i] > before) ++borrow;
  }
  return static_cast<BigDigit>(borrow);
}

// Schoolbook product: row i adds b[i]·c at offset i, skipping leading zero digits of either
// operand. The local buffer lets a alias b or c.
void BigNumMult(BigDigit* a, const BigDigit* b, const BigDigit* c, int count) {
  BigDigit product[kBigNumMaxProductDigits];
  BigNumZero(product, 2 * count);
  const int bDigits = BigNumDigits(b, count);
  const int cDigits = BigNumDigits(c, count);
  for (int i = 0; i < bDigits; ++i) {
    // product[i + cDigits] is still zero when row i reaches it, since row i − 1 wrote only up to
    // index i − 1 + cDigits, so the += just stores the row's carry.
    product[i + cDigits] += BigNumAddDigitMult(&product[i], &product[i], b[i], c, cDigits);
  }
  BigNumCopy(a, product, 2 * count);
  SecureZero(product, sizeof(BigDigit) * 2 * static_cast<size_t>(count));
}

// Shifts by 0 to 31 bits and returns the bits pushed out of the top digit; any other shift writes
// nothing and returns 0.
BigDigit BigNumShiftLeft(BigDigit* a, const BigDigit* b, int shift, int count) {
  if (shift < 0 || shift >= 32) return 0;
  BigDigit carry = 0;
  for (int i = 0; i < count; ++i) {
    const BigDigit digit = b[i];
    a[i] = (digit << shift) | carry;
    // A shift of zero is kept apart because shifting a 32-bit digit by 32 is undefined.
    carry = shift ? digit >> (32 - shift) : 0;
  }
  return carry;
}

// Runs from the top digit down so each digit's low bits pass into the one below; returns the bits
// shifted out of a[0], held at the top of a digit.
BigDigit BigNumShiftRight(BigDigit* a, const BigDigit* b, int shift, int count) {
  if (shift < 0 || shift >= 32) return 0;
  BigDigit carry = 0;
  for (int i = count - 1; i >= 0; --i) {
    const BigDigit digit = b[i];
    a[i] = (digit >> shift) | carry;
    carry = shift ? digit << (32 - shift) : 0;
  }
  return carry;
}

void BigNumDigitMult(BigDigit result[2], BigDigit b, BigDigit c) {
  const uint64_t product = static_cast<uint64_t>(b) * c;
  result[0] = static_cast<BigDigit>(product);
  result[1] = static_cast<BigDigit>(product >> 32);
}

void BigNumDigitDiv(BigDigit* result, const BigDigit b[2], BigDigit c) {
  const uint64_t dividend = (static_cast<uint64_t>(b[1]) << 32) | b[0];
  *result = static_cast<BigDigit>(dividend / c);
}

// Divides the normalised copies so the trial digit stays close to the true one. Example: a top
// divisor digit of 0x00012345 has 17 bits, so shift is 15.
void BigNumDivide(BigDigit* quotient, BigDigit* remainder, const BigDigit* c, int cCount,
                  const BigDigit* d, int dCount) {
  const int dDigits = BigNumDigits(d, dCount);
  if (dDigits == 0) return;
  BigDigit cc[kDividendDigits];
  BigDigit dd[kBigNumMaxProductDigits] = {};
  // Normalise so that the divisor's top digit has its top bit set.
  const int shift = 32 - BigNumDigitBits(d[dDigits - 1]);
  // The bits shifted out of c become an extra top digit, which is why cc holds cCount + 1 digits.
  cc[cCount] = BigNumShiftLeft(cc, c, shift, cCount);
  BigNumShiftLeft(dd, d, shift, dDigits);
  const BigDigit top = dd[dDigits - 1];
  BigNumZero(quotient, cCount);
  // Knuth's algorithm D: the trial digit from the top two dividend digits
  // and the divisor's top digit is never too small and at most two too
  // large; each excess shows as a negative window and is added back.
  for (int i = cCount - dDigits; i >= 0; --i) {
    // The top two digits of the current window, the dDigits + 1 digits starting at cc[i].
    const uint64_t numerator = (static_cast<uint64_t>(cc[i + dDigits]) << 32) | cc[i + dDigits - 1];
    uint64_t trial = numerator / top;
    // The estimate can reach 2^32 when the window's top digit equals top, so it is capped to one
    // digit.
    if (trial > 0xFFFFFFFFu) trial = 0xFFFFFFFFu;
    const BigDigit borrow =
        BigNumSubDigitMult(&cc[i], &cc[i], static_cast<BigDigit>(trial), dd, dDigits);
    // A negative window means trial·dd exceeded the window. Each add-back's carry raises it, and
    // the loop stops once it is no longer negative.
    int64_t window = static_cast<int64_t>(cc[i + dDigits]) - borrow;
    while (window < 0) {
      --trial;
      window += BigNumAdd(&cc[i], &cc[i], dd, dDigits);
    }
    cc[i + dDigits] = static_cast<BigDigit>(window);
    quotient[i] = static_cast<BigDigit>(trial);
  }
  // The remainder sits in cc's low dDigits digits, still scaled by 2^shift. Shifting right undoes
  // the normalisation, and remainder digits above dDigits stay zero.
  BigNumZero(remainder, dCount);
  BigNumShiftRight(remainder, cc, shift, dDigits);
  SecureZero(cc, sizeof(BigDigit) * (static_cast<size_t>(cCount) + 1));
  SecureZero(dd, sizeof(BigDigit) * static_cast<size_t>(dDigits));
}

// Keeps only the remainder, writing cCount digits of a. The bCount-digit quotient goes to scratch
// and is wiped.
void BigNumMod(BigDigit* a, const BigDigit* b, int bCount, const BigDigit* c, int cCount) {
  BigDigit quotient[kBigNumMaxProductDigits];
  BigNumDivide(quotient, a, b, bCount, c, cCount);
  SecureZero(quotient, sizeof(BigDigit) * static_cast<size_t>(bCount));
}

// a, b, c and d are all count digits wide; the 2·count-digit product is reduced by division.
void BigNumModMult(BigDigit* a, const BigDigit* b, const BigDigit* c, const BigDigit* d, int count) {
  BigDigit product[kBigNumMaxProductDigits];
  BigNumMult(product, b, c, count);
  BigNumMod(a, product, 2 * count, d, count);
  SecureZero(product, sizeof(BigDigit) * 2 * static_cast<size_t>(count));
}

void BigNumModExp(BigDigit* a, const BigDigit* b, const BigDigit* c, int cCount, const BigDigit* d,
                  int dCount) {
  // Odd moduli (all of RSA's) go without division; the rest by division
  // after each product.
  if ((d[0] & 1) != 0 && BigNumBits(d, dCount) > 1) {
    BigNumMontgomeryModExp(a, b, c, cCount, d, dCount);
    return;
  }
  BigDigit powers[3][kBigNumMaxDigits] = {};  // b, b² and b³ mod d
  BigDigit t[kBigNumMaxDigits] = {};
  BigNumCopy(powers[0], b, dCount);
  BigNumModMult(powers[1], powers[0], b, d, dCount);
  BigNumModMult(powers[2], powers[1], b, d, dCount);
  BigNumZero(t, dCount);
  t[0] = 1;
  // A zero exponent leaves the loop unrun, so a = 1.
  const int cDigits = BigNumDigits(c, cCount);
  for (int i = cDigits - 1; i >= 0; --i) {
    BigDigit digit = c[i];
    int budget = 32;
    // The top digit drops its leading zero bit pairs so the scan starts at its first nonzero pair.
    // That digit is nonzero, so the loop ends.
    if (i == cDigits - 1) {
      while ((digit >> 30) == 0) {
        digit <<= 2;
        budget -= 2;
      }
    }
    // Left to right, two bits at a time: square twice, then multiply by b^bits. Example: c = 13
    // (1101) leaves budget 4; pair 11 gives t = b³, then pair 01 gives b^12 · b = b^13.
    for (; budget > 0; budget -= 2) {
      BigNumModMult(t, t, t, d, dCount);
      BigNumModMult(t, t, t, d, dCount);
      const BigDigit bits = digit >> 30;
      if (bits != 0) BigNumModMult(t, t, powers[bits - 1], d, dCount);
      digit <<= 2;
    }
  }
  BigNumCopy(a, t, dCount);
  SecureZero(powers, sizeof(powers));
  Wipe(t);
}

// Extended Euclid that tracks only b's coefficient, as an unsigned magnitude whose sign flips each
// step, while r3 and s3 run the remainders from b and c. When b and c are coprime the result is
// b⁻¹ mod c. Example: b = 3, c = 7 ends with r1 = 2 and sign −1, so a = 7 − 2 = 5, and 3·5 ≡ 1 mod
// 7.
void BigNumModInverse(BigDigit* a, const BigDigit* b, const BigDigit* c, int count) {
  BigDigit q[kBigNumMaxDigits], t1[kBigNumMaxDigits], t3[kBigNumMaxDigits];
  BigDigit r1[kBigNumMaxDigits], r3[kBigNumMaxDigits], s1[kBigNumMaxDigits], s3[kBigNumMaxDigits];
  BigDigit w[kBigNumMaxProductDigits];
  BigNumZero(r1, count);
  r1[0] = 1;
  BigNumZero(s1, count);
  BigNumCopy(r3, b, count);
  BigNumCopy(s3, c, count);
  int sign = 1;
  while (!BigNumIsZero(s3, count)) {
    BigDigit quotient[kBigNumMaxDigits];
    BigNumDivide(quotient, t3, r3, count, s3, count);
    BigNumCopy(q, quotient, count);
    Wipe(quotient);
    // w gets 2·count digits but only the low count are added. Since the signs alternate, t1 = r1 +
    // q·s1 is the next coefficient's magnitude.
    BigNumMult(w, q, s1, count);
    BigNumAdd(t1, r1, w, count);
    BigNumCopy(r1, s1, count);
    BigNumCopy(s1, t1, count);
    BigNumCopy(r3, s3, count);
    BigNumCopy(s3, t3, count);
    sign = -sign;
  }
  // An odd number of steps leaves the coefficient negative, so c minus its magnitude gives the
  // positive residue.
  if (sign < 0) {
    BigNumSub(a, c, r1, count);
  } else {
    BigNumCopy(a, r1, count);
  }
  Wipe(q), Wipe(t1), Wipe(t3), Wipe(r1), Wipe(r3), Wipe(s1), Wipe(s3), Wipe(w);
}

// Euclid by repeated remainders; a zero c gives b back.
void BigNumGcd(BigDigit* a, const BigDigit* b, const BigDigit* c, int count) {
  BigDigit t[kBigNumMaxDigits], u[kBigNumMaxDigits], v[kBigNumMaxDigits];
  BigNumCopy(t, b, count);
  BigNumCopy(u, c, count);
  while (!BigNumIsZero(u, count)) {
    BigNumMod(v, t, count, u, count);
    BigNumCopy(t, u, count);
    BigNumCopy(u, v, count);
  }
  BigNumCopy(a, t, count);
  Wipe(t), Wipe(u), Wipe(v);
}

// Compares from the top digit down: 1 when a > b, −1 when a < b, 0 when they are equal or count is
// 0.
int BigNumCompare(const BigDigit* a, const BigDigit* b, int count) {
  for (int i = count - 1; i >= 0; --i) {
    if (a[i] > b[i]) return 1;
    if (a[i] < b[i]) return -1;
  }
  return 0;
}

// Returns 1 when every digit is zero, count 0 included.
int BigNumIsZero(const BigDigit* a, int count) {
  for (int i = 0; i < count; ++i) {
    if (a[i] != 0) return 0;
  }
  return 1;
}

// The count without leading zero digits; 0 for a zero number.
int BigNumDigits(const BigDigit* a, int count) {
  int digits = count;
  while (digits > 0 && a[digits - 1] == 0) --digits;
  return digits;
}

// Example: a = {0, 5} has 2 digits, so 32 + 3 = 35 bits.
int BigNumBits(const BigDigit* a, int count) {
  const int digits = BigNumDigits(a, count);
  if (digits == 0) return 0;
  return 32 * (digits - 1) + BigNumDigitBits(a[digits - 1]);
}

// Position of the highest set bit, counted from 1, or 0 for zero; 5 gives 3.
int BigNumDigitBits(BigDigit digit) {
  int bits = 0;
  for (; digit != 0; digit >>= 1) ++bits;
  return bits;
}

}  // namespace tavex
