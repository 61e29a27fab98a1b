// Whether the parts of a private key agree. A key file can carry a key
// damaged in any part, and the signature, made only at save, would then
// fail there with nothing to say why; the key is looked at when it is
// loaded instead.
#include <cstring>

#include "engine/core/base/secure_zero.h"
#include "engine/signing/bignum/bignum.h"
#include "engine/signing/rsa/rsa.h"

namespace tavex {
namespace {

constexpr int kDigits = kBigNumMaxDigits;

// The key's numbers and the scratch of the check, wiped when it ends.
struct KeyNumbers {
  BigDigit n[kDigits], e[kDigits], d[kDigits], p[kDigits], q[kDigits];
  BigDigit dP[kDigits], dQ[kDigits], coefficient[kDigits];
  BigDigit pLess1[kDigits], qLess1[kDigits], one[kDigits], left[kDigits], right[kDigits];
  BigDigit product[kBigNumMaxProductDigits];
  ~KeyNumbers() { SecureZero(this, sizeof(*this)); }
};

int PartLength(const Asn1String* integer) { return integer && integer->data ? integer->length : 0; }

// False for a part that is missing, zero or longer than its field.
bool LoadPart(BigDigit* number, const Asn1String* integer, int mostBytes) {
  const int length = PartLength(integer);
  if (length == 0 || length > mostBytes) return false;
  BigNumFromBytes(number, kDigits, integer->data, length);
  return !BigNumIsZero(number, kDigits);
}

// x × y ≡ 1 (mod m), for a non-zero m.
bool InverseOf(const BigDigit* x, const BigDigit* y, const BigDigit* m, KeyNumbers& k) {
  BigNumMult(k.product, x, y, kDigits);
  BigNumMod(k.left, k.product, kBigNumMaxProductDigits, m, kDigits);
  return BigNumCompare(k.left, k.one, kDigits) == 0;
}

// x ≡ y (mod m), for a non-zero m.
bool SameResidue(const BigDigit* x, const BigDigit* y, const BigDigit* m, KeyNumbers& k) {
  BigNumMod(k.left, x, kDigits, m, kDigits);
  BigNumMod(k.right, y, kDigits, m, kDigits);
  return BigNumCompare(k.left, k.right, kDigits) == 0;
}

// The identities the signature relies on.
bool PartsAgree(const RsaKey* key, KeyNumbers& k) {
  if (!LoadPart(k.n, key->modulus, kRsaMaxModulusBytes) ||
      !LoadPart(k.e, key->publicExponent, kRsaMaxModulusBytes) ||
      !LoadPart(k.d, key->privateExponent, kRsaMaxModulusBytes) ||
      !LoadPart(k.p, key->prime1, kRsaMaxPrimeBytes) || !LoadPart(k.q, key->prime2, kRsaMaxPrimeBytes) ||
      !LoadPart(k.dP, key->exponent1, kRsaMaxPrimeBytes) ||
      !LoadPart(k.dQ, key->exponent2, kRsaMaxPrimeBytes) ||
      !LoadPart(k.coefficient, key->coefficient, kRsaMaxPrimeBytes)) {
    return false;
  }
  BigNumZero(k.one, kDigits);
  k.one[0] = 1;
  BigNumSub(k.pLess1, k.p, k.one, kDigits);
  BigNumSub(k.qLess1, k.q, k.one, kDigits);
  if (BigNumIsZero(k.pLess1, kDigits) || BigNumIsZero(k.qLess1, kDigits)) return false;
  BigNumMult(k.product, k.p, k.q, kDigits);
  if (!BigNumIsZero(k.product + kDigits, kDigits) || BigNumCompare(k.product, k.n, kDigits) != 0) {
    return false;
  }
  // dP and dQ are d reduced by p - 1 and q - 1 and invert e there, so
  // e × d ≡ 1 modulo lcm(p - 1, q - 1) as well.
  return InverseOf(k.e, k.dP, k.pLess1, k) && InverseOf(k.e, k.dQ, k.qLess1, k) &&
         SameResidue(k.d, k.dP, k.pLess1, k) && SameResidue(k.d, k.dQ, k.qLess1, k) &&
         InverseOf(k.coefficient, k.q, k.p, k);
}

// The identities hold for primes only: a value taken through the private
// operation must also come back through the public one (which that
// operation checks itself).
bool SignsAndVerifies(EngineContext* context, const RsaKey* key) {
  RsaPrivateKeyBlock block;
  WipeOnExit<RsaPrivateKeyBlock> wipe(block);
  RsaKeyToPrivateBlock(context, key, &block);
  const int k = static_cast<int>((block.bits + 7) / 8);
  // k - 1 bytes: below any modulus of k bytes.
  uint8_t input[kRsaMaxModulusBytes];
  uint8_t output[kRsaMaxModulusBytes];
  std::memset(input, 0x5A, sizeof(input));
  int outputLength = 0;
  const int status = RsaPrivateOperation(output, &outputLength, input, k - 1, &block);
  SecureZero(output, sizeof(output));
  return status == 0;
}

}  // namespace

RsaKeyState RsaKeyCheckPrivate(EngineContext* context, const RsaKey* key) {
  if (!key) return RsaKeyState::kDamaged;
  if (PartLength(key->modulus) > kRsaMaxModulusBytes || PartLength(key->prime1) > kRsaMaxPrimeBytes ||
      PartLength(key->prime2) > kRsaMaxPrimeBytes) {
    return RsaKeyState::kBeyondArithmetic;
  }
  KeyNumbers numbers{};
  if (!PartsAgree(key, numbers)) return RsaKeyState::kDamaged;
  return SignsAndVerifies(context, key) ? RsaKeyState::kSound : RsaKeyState::kDamaged;
}

}  // namespace tavex
