// The raw RSA operations and the PKCS#1 v1.5 block types 1 and 2. Every
// number derived from a key is wiped before return.
#include <cstring>

#include "engine/core/base/secure_zero.h"
#include "engine/signing/bignum/bignum.h"
#include "engine/signing/rsa/rsa.h"

namespace tavex {
namespace {

constexpr int kDigits = kBigNumMaxDigits;

// Numbers of one operation, wiped together when it ends.
struct Numbers {
  // c is the input and m the result. cP, cQ, mP and mQ are the halves through p and q, t is the
  // recombination term, and check is the public re-encryption compared against c.
  BigDigit c[kDigits], m[kDigits], n[kDigits], e[kDigits], p[kDigits], q[kDigits];
  BigDigit dP[kDigits], dQ[kDigits], coefficient[kDigits], cP[kDigits], cQ[kDigits];
  BigDigit mP[kDigits], mQ[kDigits], t[kDigits], check[kDigits];
  // This holds the double-width result of BigNumMult.
  BigDigit product[kBigNumMaxProductDigits];
  // Running from the destructor, the wipe also covers every early status return.
  ~Numbers() { SecureZero(this, sizeof(*this)); }
};

// Rounds up to whole bytes: 1024 bits gives 128, 1017 gives 128 and 1016 gives 127.
int ModulusLength(uint32_t bits) { return static_cast<int>((bits + 7) / 8); }

// m = c^e mod n over the block's public numbers.
void PublicPower(BigDigit* m, const BigDigit* c, const uint8_t* modulus, const uint8_t* exponent,
                 Numbers& numbers) {
  BigNumFromBytes(numbers.n, kDigits, modulus, kRsaMaxModulusBytes);
  BigNumFromBytes(numbers.e, kDigits, exponent, kRsaMaxModulusBytes);
  // The exponentiation runs over the significant digits of n and e only, not the full field width.
  const int nDigits = BigNumDigits(numbers.n, kDigits);
  BigNumModExp(m, c, numbers.e, BigNumDigits(numbers.e, kDigits), numbers.n, nDigits);
}

}  // namespace

int RsaPublicOperation(uint8_t* output, int* outputLength, const uint8_t* input, int inputLength,
                       const RsaPublicKeyBlock* key) {
  Numbers numbers{};
  BigNumFromBytes(numbers.c, kDigits, input, inputLength);
  BigNumFromBytes(numbers.n, kDigits, key->modulus, kRsaMaxModulusBytes);
  // An input equal to or above n is refused before any exponentiation, and outputLength is left
  // untouched.
  if (BigNumCompare(numbers.c, numbers.n, kDigits) >= 0) return kRsaDataError;
  PublicPower(numbers.m, numbers.c, key->modulus, key->exponent, numbers);
  *outputLength = ModulusLength(key->bits);
  // Always writes k bytes, so a small result keeps its leading zero bytes.
  BigNumToBytes(output, *outputLength, numbers.m, kDigits);
  return 0;
}

int RsaPrivateOperation(uint8_t* output, int* outputLength, const uint8_t* input, int inputLength,
                        const RsaPrivateKeyBlock* key) {
  Numbers numbers{};
  BigNumFromBytes(numbers.c, kDigits, input, inputLength);
  BigNumFromBytes(numbers.n, kDigits, key->modulus, kRsaMaxModulusBytes);
  if (BigNumCompare(numbers.c, numbers.n, kDigits) >= 0) return kRsaDataError;
  BigNumFromBytes(numbers.p, kDigits, key->prime[0], kRsaMaxPrimeBytes);
  BigNumFromBytes(numbers.q, kDigits, key->prime[1], kRsaMaxPrimeBytes);
  BigNumFromBytes(numbers.dP, kDigits, key->primeExponent[0], kRsaMaxPrimeBytes);
  BigNumFromBytes(numbers.dQ, kDigits, key->primeExponent[1], kRsaMaxPrimeBytes);
  BigNumFromBytes(numbers.coefficient, kDigits, key->coefficient, kRsaMaxPrimeBytes);
  // Each prime keeps its own digit count: q may be the longer one.
  const int nDigits = BigNumDigits(numbers.n, kDigits);
  const int pDigits = BigNumDigits(numbers.p, kDigits);
  const int qDigits = BigNumDigits(numbers.q, kDigits);
  // A zero prime would be a zero modulus for the reductions below, so it is refused first.
  if (pDigits == 0 || qDigits == 0) return kRsaDataError;
  // CRT example with p = 5, q = 11, n = 55, e = 3, dP = 3, dQ = 7, coefficient = 1 and c = 2: mP =
  // 2^3 mod 5 = 3 and mQ = 2^7 mod 11 = 7, so t = (3 − 7 mod 5) mod 5 = 1 and m = 1 × 11 + 7 = 18,
  // and 18^3 mod 55 = 2.
  BigNumMod(numbers.cP, numbers.c, nDigits, numbers.p, pDigits);
  BigNumMod(numbers.cQ, numbers.c, nDigits, numbers.q, qDigits);
  BigNumModExp(numbers.mP, numbers.cP, numbers.dP, BigNumDigits(numbers.dP, kDigits), numbers.p,
               pDigits);
  BigNumModExp(numbers.mQ, numbers.cQ, numbers.dQ, BigNumDigits(numbers.dQ, kDigits), numbers.q,
               qDigits);
  // t = (mP - (mQ mod p)) mod p, also when q > p.
  BigNumMod(numbers.t, numbers.mQ, qDigits, numbers.p, pDigits);
  // A borrow means mP was below mQ mod p. Adding p brings t back into 0..p−1; for example, with p
  // = 11, 3 − 7 borrows and adding 11 gives 7.
  if (BigNumSub(numbers.t, numbers.mP, numbers.t, pDigits)) {
    BigNumAdd(numbers.t, numbers.t, numbers.p, pDigits);
  }
  // The coefficient is reduced modulo p so that BigNumModMult gets both operands below p.
  BigNumMod(numbers.coefficient, numbers.coefficient, pDigits, numbers.p, pDigits);
  BigNumModMult(numbers.t, numbers.t, numbers.coefficient, numbers.p, pDigits);
  // m = t × q + mQ.
  const int width = pDigits > qDigits ? pDigits : qDigits;
  // width covers the longer prime so neither factor is cut. Since t < p and mQ < q, the sum t × q
  // + mQ is at most pq − 1, which is below n.
  BigNumMult(numbers.product, numbers.t, numbers.q, width);
  // Primes of at most 512 bits: 2 × width stays within mQ's 33 digits.
  BigNumAdd(numbers.product, numbers.product, numbers.mQ, 2 * width);
  // The result is below n, so the low kDigits hold all of it.
  BigNumCopy(numbers.m, numbers.product, kDigits);
  // A wrong key or a fault gives a result that fails the public check.
  PublicPower(numbers.check, numbers.m, key->modulus, key->publicExponent, numbers);
  if (BigNumCompare(numbers.check, numbers.c, kDigits) != 0) return kRsaDataError;
  *outputLength = ModulusLength(key->bits);
  BigNumToBytes(output, *outputLength, numbers.m, kDigits);
  return 0;
}

namespace {

// 00 type, then padding up to k - length - 1, 00, the data.
void PadBlock(uint8_t* block, int k, const uint8_t* data, int length, uint8_t type) {
  // PadBlock writes only the header, the separator and the data. The caller fills the padding
  // bytes from 2 to k − length − 2.
  block[0] = 0;
  block[1] = type;
  block[k - length - 1] = 0;
  std::memcpy(block + k - length, data, static_cast<size_t>(length));
}

// Finds the data after a block's padding; the status on a malformed block.
int UnpadBlock(const uint8_t* block, int k, uint8_t type, int* dataStart) {
  // Both leading bytes must match before any scan.
  if (block[0] != 0 || block[1] != type) return kRsaDataError;
  int position = 2;
  // Type 1 padding is FF bytes and type 2 padding is any non-zero bytes. Each scan stops at the
  // first byte that breaks the pattern, or at k − 1.
  if (type == 1) {
    while (position < k - 1 && block[position] == 0xFF) ++position;
  } else {
    while (position < k - 1 && block[position] != 0) ++position;
  }
  // The scan must end on a 00 separator, so in type 1 a byte other than FF or 00 is refused here.
  if (block[position] != 0) return kRsaDataError;
  ++position;
  // For type 2, a separator in the last byte leaves no data and is refused. Type 1 allows empty
  // data.
  if (type == 2 && position >= k) return kRsaDataError;
  // At least eight padding bytes: the data starts at 11 or later.
  if (position < 11) return kRsaDataError;
  *dataStart = position;
  // The data runs from dataStart to k, that is, k − dataStart bytes.
  return 0;
}

}  // namespace

int RsaPrivateEncrypt(uint8_t* output, int* outputLength, const uint8_t* input, int inputLength,
                      const RsaPrivateKeyBlock* key) {
  const int k = ModulusLength(key->bits);
  // The 11 bytes of overhead are 00, 01, at least eight FF and 00, so a modulus of k = 128 takes
  // at most 117 bytes of input.
  if (inputLength + 11 > k) return kRsaLengthError;
  uint8_t block[kRsaMaxModulusBytes];
  // With k = 128 and 35 input bytes, positions 2 to 91 become FF, PadBlock puts the separator at
  // 92, and the data fills 93 to 127.
  std::memset(block + 2, 0xFF, static_cast<size_t>(k - inputLength - 3));
  PadBlock(block, k, input, inputLength, 1);
  // The leading 00 keeps the block below 2^(8(k−1)), which any modulus of k bytes reaches, so the
  // below-n check passes.
  const int status = RsaPrivateOperation(output, outputLength, block, k, key);
  SecureZero(block, sizeof(block));
  return status;
}

int RsaPublicDecrypt(uint8_t* output, int* outputLength, const uint8_t* input, int inputLength,
                     const RsaPublicKeyBlock* key) {
  const int k = ModulusLength(key->bits);
  // A shorter input is still read as a number and must be below n.
  if (inputLength > k) return kRsaLengthError;
  uint8_t block[kRsaMaxModulusBytes];
  int blockLength = 0;
  int status = RsaPublicOperation(block, &blockLength, input, inputLength, key);
  if (status == 0 && blockLength != k) status = kRsaLengthError;
  int start = 0;
  if (status == 0) status = UnpadBlock(block, k, 1, &start);
  if (status == 0) {
    *outputLength = k - start;
    std::memcpy(output, block + start, static_cast<size_t>(k - start));
  }
  SecureZero(block, sizeof(block));
  return status;
}

int RsaPublicEncrypt(uint8_t* output, int* outputLength, const uint8_t* input, int inputLength,
                     const RsaPublicKeyBlock* key, RandomPool* pool) {
  const int k = ModulusLength(key->bits);
  if (inputLength + 11 > k) return kRsaLengthError;
  // The padding comes from the pool, so an unseeded pool returns kRsaNeedsRandom before anything
  // is written.
  if (RandomPoolBytesNeeded(pool) > 0) return kRsaNeedsRandom;
  uint8_t block[kRsaMaxModulusBytes];
  // Each padding byte is drawn again until it is non-zero, since a 00 would end UnpadBlock's type
  // 2 scan early. With k = 128 and 16 input bytes, positions 2 to 110 are filled.
  for (int n = 2; n < k - inputLength - 1; ++n) {
    do {
      RandomPoolGenerate(&block[n], 1, pool);
    } while (block[n] == 0);
  }
  PadBlock(block, k, input, inputLength, 2);
  // As in type 1, the leading 00 keeps the block below the modulus.
  const int status = RsaPublicOperation(output, outputLength, block, k, key);
  SecureZero(block, sizeof(block));
  return status;
}

int RsaPrivateDecrypt(uint8_t* output, int* outputLength, const uint8_t* input, int inputLength,
                      const RsaPrivateKeyBlock* key) {
  const int k = ModulusLength(key->bits);
  // An input longer than k is refused before any private arithmetic.
  if (inputLength > k) return kRsaLengthError;
  uint8_t block[kRsaMaxModulusBytes];
  int blockLength = 0;
  int status = RsaPrivateOperation(block, &blockLength, input, inputLength, key);
  if (status == 0 && blockLength != k) status = kRsaLengthError;
  int start = 0;
  // The block must be type 2, with non-zero padding and a 00 separator.
  if (status == 0) status = UnpadBlock(block, k, 2, &start);
  if (status == 0) {
    *outputLength = k - start;
    std::memcpy(output, block + start, static_cast<size_t>(k - start));
  }
  // The block holds the recovered plaintext and is wiped on every path.
  SecureZero(block, sizeof(block));
  return status;
}

}  // namespace tavex
