/*
 * Tests the multi-precision arithmetic on arrays of 32-bit BigDigit words stored least significant
 * first. Small hand-checked cases pin carries, borrows and degenerate inputs. Then random operands
 * from 1 to kBigNumMaxDigits digits are fed through multiply, divide, modular multiply, modular
 * power and gcd. Every result is written as hex next to a generated Python script that recomputes
 * the same values, and the two outputs must match line for line. Modular inverses are checked
 * locally by multiplying back.
 */
#include "engine/signing/bignum/bignum.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "signing/support/der_test_support.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

using Number = std::vector<BigDigit>;

// Pads the given low-order digits with zeros up to count, so {0, 0, 1} over 3 digits is 2^64.
Number Digits(std::initializer_list<BigDigit> digits, int count) {
  Number number(digits);
  number.resize(static_cast<size_t>(count), 0);
  return number;
}

// BigNumToBytes writes 4 big-endian bytes per digit. The leading zeros are stripped, and zero
// prints as "0", to match Python's %x output.
std::string Hex(const BigDigit* digits, int count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(4 * count));
  BigNumToBytes(bytes.data(), static_cast<int>(bytes.size()), digits, count);
  std::string hex = test::ToHex(bytes);
  const size_t first = hex.find_first_not_of('0');
  return first == std::string::npos ? "0" : hex.substr(first);
}

std::string Hex(const Number& number) { return Hex(number.data(), static_cast<int>(number.size())); }

// A random number of exactly `digits` significant digits, stored in count digits.
Number Random(uint32_t& seed, int digits, int count) {
  Number number(static_cast<size_t>(count), 0);
  for (int i = 0; i < digits; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // This is a linear congruential step mixed with a shifted multiply. The seed is passed by
    // reference, so successive calls continue one sequence.
    number[static_cast<size_t>(i)] = seed ^ (seed >> 13) * 2654435761u;
  }
  // Forcing a nonzero top digit keeps the significant length exactly `digits`.
  if (digits > 0 && number[static_cast<size_t>(digits - 1)] == 0) number[static_cast<size_t>(digits - 1)] = 1;
  return number;
}

TEST(BigNumTest, MeetsTheEdgeCases) {
  const uint8_t bytes[] = {0x01, 0x00, 0x01};
  Number two(2);
  BigNumFromBytes(two.data(), 2, bytes, 3);
  // Bytes 01 00 01 fit in the low digit as 0x00010001, and the high digit is zeroed.
  EXPECT_EQ(two[0], 0x00010001u);
  EXPECT_EQ(two[1], 0u);
  uint8_t out[4];
  BigNumToBytes(out, 4, two.data(), 2);
  EXPECT_EQ(test::ToHex(out, 4), "00010001");
  BigDigit a = 0xFFFFFFFFu, one = 1, result = 0;
  // 0xFFFFFFFF + 1 wraps to 0, and the carry out is returned; 0 - 1 likewise returns borrow 1 and
  // leaves 0xFFFFFFFF.
  EXPECT_EQ(BigNumAdd(&result, &a, &one, 1), 1u);
  EXPECT_EQ(result, 0u);
  BigDigit zero = 0;
  EXPECT_EQ(BigNumSub(&result, &zero, &one, 1), 1u);
  EXPECT_EQ(result, 0xFFFFFFFFu);
  Number c = Digits({0, 0, 1}, 3), three = Digits({3}, 1), quotient(3), remainder(1);
  // 2^64 divided by 3 gives 0x5555555555555555 remainder 1, since 3 * 0x5555555555555555 = 2^64 -
  // 1.
  BigNumDivide(quotient.data(), remainder.data(), c.data(), 3, three.data(), 1);
  EXPECT_EQ(Hex(quotient), "5555555555555555");
  EXPECT_EQ(remainder[0], 1u);
  Number base = Digits({4}, 1), exponent = Digits({13}, 1), modulus = Digits({497}, 1), power(1);
  // 4^13 mod 497 = 445, and a zero exponent gives 1.
  BigNumModExp(power.data(), base.data(), exponent.data(), 1, modulus.data(), 1);
  EXPECT_EQ(power[0], 445u);
  BigNumModExp(power.data(), base.data(), &zero, 1, modulus.data(), 1);
  EXPECT_EQ(power[0], 1u);
  BigDigit inverse = 0, b3 = 3, m11 = 11;
  // 3 * 4 = 12 = 1 mod 11, so the inverse is 4.
  BigNumModInverse(&inverse, &b3, &m11, 1);
  EXPECT_EQ(inverse, 4u);
  BigDigit gcd = 0, b12 = 12, b18 = 18;
  BigNumGcd(&gcd, &b12, &b18, 1);
  EXPECT_EQ(gcd, 6u);
  EXPECT_EQ(BigNumCompare(c.data(), c.data(), 3), 0);
  EXPECT_EQ(BigNumDigits(&zero, 1), 0);
  EXPECT_EQ(BigNumDigitBits(0x80000000u), 32);
  // A zero-length number counts as zero even with no digit array.
  EXPECT_EQ(BigNumIsZero(nullptr, 0), 1);
}

// Python's integers as the oracle over 1 to 33 digits.
TEST(BigNumTest, AgreesWithPythonIntegersUpToTheLargestCount) {
  std::ostringstream script;
  std::ostringstream expected;
  script << "import sys\n";
  uint32_t seed = 12345;
  // The counts run 1, 2, 3, 4 and then rise in steps of 4 while they stay within kBigNumMaxDigits.
  for (int count = 1; count <= kBigNumMaxDigits; count += (count < 4 ? 1 : 4)) {
    // The divisor is tried at full size and at half size, so division also meets a divisor shorter
    // than the dividend's digit count.
    const int sizes[] = {count, std::max(1, count / 2)};
    for (int dDigits : sizes) {
      Number b = Random(seed, count, count);
      Number c = Random(seed, count, count);
      Number d = Random(seed, dDigits, count);
      d[0] |= 1;  // odd, so inverses exist for the coprime case below
      Number product(2 * static_cast<size_t>(count));
      BigNumMult(product.data(), b.data(), c.data(), count);
      Number quotient(static_cast<size_t>(2 * count)), remainder(static_cast<size_t>(count));
      // The product has 2*count digits and the divisor count digits, so the quotient gets 2*count
      // digits and the remainder count digits.
      BigNumDivide(quotient.data(), remainder.data(), product.data(), 2 * count, d.data(), count);
      Number modMult(static_cast<size_t>(count));
      BigNumModMult(modMult.data(), b.data(), c.data(), d.data(), count);
      Number exponent = Random(seed, std::min(count, 4), count);
      Number modExp(static_cast<size_t>(count));
      // The base is not reduced first: b may exceed d.
      BigNumModExp(modExp.data(), b.data(), exponent.data(), count, d.data(), count);
      Number gcd(static_cast<size_t>(count));
      BigNumGcd(gcd.data(), b.data(), c.data(), count);
      // The remainder and the modular product are both (b*c)%d, which is why Python prints it
      // twice.
      script << "b=0x" << Hex(b) << ";c=0x" << Hex(c) << ";d=0x" << Hex(d) << ";e=0x"
             << Hex(exponent) << "\n"
             << "import math\n"
             << "print('%x %x %x %x %x %x' % (b*c, (b*c)//d, (b*c)%d, (b*c)%d, pow(b,e,d), "
                "math.gcd(b,c)))\n";
      expected << Hex(product) << " " << Hex(quotient) << " " << Hex(remainder) << " "
               << Hex(modMult) << " " << Hex(modExp) << " " << Hex(gcd) << "\n";
      // The inverse is tested only for full-size divisors that share no factor with b and exceed
      // it. It is verified by multiplying back to 1 instead of through the script.
      if (dDigits == count) {
        // b^-1 mod d when they are coprime: checked by multiplying back.
        Number g(static_cast<size_t>(count));
        BigNumGcd(g.data(), b.data(), d.data(), count);
        if (Hex(g) == "1" && BigNumCompare(b.data(), d.data(), count) < 0) {
          Number inverse(static_cast<size_t>(count)), check(static_cast<size_t>(count));
          BigNumModInverse(inverse.data(), b.data(), d.data(), count);
          BigNumModMult(check.data(), inverse.data(), b.data(), d.data(), count);
          EXPECT_EQ(Hex(check), "1") << count;
        }
      }
    }
  }
  test::ScratchDir scratch;
  test::WriteFileBytes(scratch.File("oracle.py"), script.str());
  int status = 0;
  const std::string python = test::RunCommand("python3 " + scratch.File("oracle.py"), &status);
  ASSERT_EQ(status, 0);
  // The script's whole output must equal the expected text, including every line order and
  // newline.
  EXPECT_EQ(python, expected.str());
}

}  // namespace
}  // namespace tavex
