// Unsigned multi-precision arithmetic on caller-owned digit arrays, least
// significant digit first, for RSA and the PKCS#12 key derivation. Nothing
// allocates, fails or raises; every scratch number is wiped before return,
// since the numbers are private keys and their intermediate values.
// Results may be written into an operand.
#pragma once

#include <cstdint>

namespace tavex {

using BigDigit = uint32_t;

// 1056 bits: a 1024-bit modulus and one spare digit. Every count stays at
// or below it (twice it for products).
inline constexpr int kBigNumMaxDigits = 33;
inline constexpr int kBigNumMaxProductDigits = 2 * kBigNumMaxDigits;

void BigNumFromBytes(BigDigit* a, int digits, const uint8_t* bytes, int byteCount);
void BigNumToBytes(uint8_t* bytes, int byteCount, const BigDigit* a, int digits);
void BigNumCopy(BigDigit* a, const BigDigit* b, int count);
void BigNumZero(BigDigit* a, int count);
void BigNumSetPow2(BigDigit* a, int exponent, int count);
BigDigit BigNumAdd(BigDigit* a, const BigDigit* b, const BigDigit* c, int count);
BigDigit BigNumSub(BigDigit* a, const BigDigit* b, const BigDigit* c, int count);
// a has 2 × count digits.
void BigNumMult(BigDigit* a, const BigDigit* b, const BigDigit* c, int count);
BigDigit BigNumShiftLeft(BigDigit* a, const BigDigit* b, int shift, int count);
BigDigit BigNumShiftRight(BigDigit* a, const BigDigit* b, int shift, int count);
// quotient has cCount digits, remainder dCount digits; nothing is written
// when d is zero.
void BigNumDivide(BigDigit* quotient, BigDigit* remainder, const BigDigit* c, int cCount,
                  const BigDigit* d, int dCount);
void BigNumMod(BigDigit* a, const BigDigit* b, int bCount, const BigDigit* c, int cCount);
void BigNumModMult(BigDigit* a, const BigDigit* b, const BigDigit* c, const BigDigit* d, int count);
void BigNumModExp(BigDigit* a, const BigDigit* b, const BigDigit* c, int cCount, const BigDigit* d,
                  int dCount);
void BigNumModInverse(BigDigit* a, const BigDigit* b, const BigDigit* c, int count);
void BigNumGcd(BigDigit* a, const BigDigit* b, const BigDigit* c, int count);
int BigNumCompare(const BigDigit* a, const BigDigit* b, int count);
int BigNumIsZero(const BigDigit* a, int count);
int BigNumDigits(const BigDigit* a, int count);
int BigNumBits(const BigDigit* a, int count);
int BigNumDigitBits(BigDigit digit);
BigDigit BigNumAddDigitMult(BigDigit* a, const BigDigit* b, BigDigit digit, const BigDigit* c,
                            int count);
BigDigit BigNumSubDigitMult(BigDigit* a, const BigDigit* b, BigDigit digit, const BigDigit* c,
                            int count);
void BigNumDigitMult(BigDigit result[2], BigDigit b, BigDigit c);
// b div c for a c whose top bit is set and a b whose high digit is below c.
void BigNumDigitDiv(BigDigit* result, const BigDigit b[2], BigDigit c);

}  // namespace tavex
