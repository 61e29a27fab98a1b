// RSA key records, their PKCS#1 DER forms and the fixed key blocks.
#include <cstring>

#include "engine/core/base/secure_zero.h"
#include "engine/signing/bignum/bignum.h"
#include "engine/signing/rsa/rsa.h"

namespace tavex {
namespace {

// The nine INTEGERs of RsaKey in their order, reached as one array.
constexpr int kPartCount = 9;
// Parts treats the struct as an array of pointers, so an added, removed or retyped field stops the
// build here instead of misleading the codec loops.
static_assert(sizeof(RsaKey) == kPartCount * sizeof(Asn1String*));

// Taking version's address reaches all nine INTEGERs in RSAPrivateKey order: Parts(key)[0] is
// version and Parts(key)[8] is coefficient.
Asn1String** Parts(RsaKey* key) { return &key->version; }
Asn1String* const* Parts(const RsaKey* key) { return &key->version; }

// A null part, or one with no data, counts as length 0, which every caller reads as absent.
int MagnitudeLength(const Asn1String* integer) { return integer && integer->data ? integer->length : 0; }

// Copies an INTEGER's magnitude to the end of a field, zeroing the bytes
// before it.
void PutRightAligned(uint8_t* field, int fieldLength, const Asn1String* integer) {
  const int length = MagnitudeLength(integer);
  // The caller must first check that length is at most fieldLength. For example, a 3-byte exponent
  // 01 00 01 in a 128-byte field leaves 125 zero bytes followed by 01 00 01.
  std::memset(field, 0, static_cast<size_t>(fieldLength - length));
  if (length > 0) std::memcpy(field + fieldLength - length, integer->data, static_cast<size_t>(length));
}

uint32_t ModulusBits(const Asn1String* modulus) {
  const int length = MagnitudeLength(modulus);
  if (length == 0) return 0;
  // Each byte below the top one adds 8 bits, and the top byte adds what BigNumDigitBits gives for
  // it, so leading zero bits of the modulus are not counted.
  return static_cast<uint32_t>(8 * (length - 1) + BigNumDigitBits(modulus->data[0]));
}

// p × q must be n, and neither prime zero.
bool PrimesMakeModulus(const RsaPrivateKeyBlock* block) {
  BigDigit p[kBigNumMaxDigits], q[kBigNumMaxDigits], n[kBigNumMaxDigits];
  BigDigit product[kBigNumMaxProductDigits];
  BigNumFromBytes(p, kBigNumMaxDigits, block->prime[0], kRsaMaxPrimeBytes);
  BigNumFromBytes(q, kBigNumMaxDigits, block->prime[1], kRsaMaxPrimeBytes);
  BigNumFromBytes(n, kBigNumMaxDigits, block->modulus, kRsaMaxModulusBytes);
  // A zero prime is refused before multiplying.
  bool valid = !BigNumIsZero(p, kBigNumMaxDigits) && !BigNumIsZero(q, kBigNumMaxDigits);
  if (valid) {
    BigNumMult(product, p, q, kBigNumMaxDigits);
    // The upper half of the double-width product must be zero. Otherwise p × q exceeds the width
    // of n, and its low half alone could still match n.
    valid = BigNumIsZero(product + kBigNumMaxDigits, kBigNumMaxDigits) &&
            BigNumCompare(product, n, kBigNumMaxDigits) == 0;
  }
  // The primes and their product are wiped on both outcomes; the modulus is public.
  SecureZero(p, sizeof(p));
  SecureZero(q, sizeof(q));
  SecureZero(product, sizeof(product));
  return valid;
}

}  // namespace

RsaKey* RsaKeyNew(EngineContext* context) {
  auto* key = static_cast<RsaKey*>(EngineAlloc(context, sizeof(RsaKey)));
  // Every part starts as null, the absent state that RsaKeyFree, MagnitudeLength and the decoders
  // handle.
  std::memset(key, 0, sizeof(RsaKey));
  return key;
}

void RsaKeyFree(EngineContext* context, RsaKey* key) {
  if (!key) return;
  // Each of the nine slots goes to Asn1StringFree, whether it is set or null.
  for (int n = 0; n < kPartCount; ++n) Asn1StringFree(context, Parts(key)[n]);
  EngineFree(context, key);
}

// Gives 0 for a null key or an absent modulus.
int RsaKeyModulusBytes(const RsaKey* key) { return key ? MagnitudeLength(key->modulus) : 0; }

int RsaPrivateKeyEncode(const RsaKey* key, uint8_t** output) {
  if (!key) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    int size = 0;
    // All nine parts are written in field order, and size is the sum of their encodings.
    for (int n = 0; n < kPartCount; ++n) size += Asn1IntegerEncode(Parts(key)[n], out);
    return size;
  });
}

RsaKey* RsaPrivateKeyDecode(EngineContext* context, RsaKey** slot, const uint8_t** input,
                            int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return RsaKeyNew(context); },
      [&](RsaKey* key) { RsaKeyFree(context, key); },
      [&](RsaKey* key) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          // Each member index n decodes straight into its own slot through Parts, in the same
          // order the encoder writes them.
          for (int n = 0; n < kPartCount; ++n) {
            Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
              return Asn1IntegerDecode(context, &Parts(key)[n], in, left);
            });
          }
        });
        if (key->version->length == 0) Asn1IntegerSet(context, key->version, 0);
      });
}

RsaKey* RsaPublicKeyDecode(EngineContext* context, RsaKey** slot, const uint8_t** input,
                           int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return RsaKeyNew(context); },
      [&](RsaKey* key) { RsaKeyFree(context, key); },
      [&](RsaKey* key) {
        // Only the two parts of an RSAPublicKey are read. The other seven stay null from
        // RsaKeyNew.
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1IntegerDecode(context, &key->modulus, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1IntegerDecode(context, &key->publicExponent, in, left);
          });
        });
      });
}

void RsaKeyToPublicBlock(EngineContext* context, const RsaKey* key, RsaPublicKeyBlock* block) {
  // Both parts must be present and fit the 128-byte fields before the block is touched, since
  // PutRightAligned needs the part to fit its field.
  if (!key || MagnitudeLength(key->modulus) == 0 || MagnitudeLength(key->publicExponent) == 0 ||
      MagnitudeLength(key->modulus) > kRsaMaxModulusBytes ||
      MagnitudeLength(key->publicExponent) > kRsaMaxModulusBytes) {
    RaiseError(context, err::kOther);
  }
  // The operations take their byte length k from bits, not from the field width.
  block->bits = ModulusBits(key->modulus);
  PutRightAligned(block->modulus, kRsaMaxModulusBytes, key->modulus);
  PutRightAligned(block->exponent, kRsaMaxModulusBytes, key->publicExponent);
}

void RsaKeyToPrivateBlock(EngineContext* context, const RsaKey* key, RsaPrivateKeyBlock* block) {
  if (!key) RaiseError(context, err::kOther);
  // The three modulus-sized parts and the five prime-sized parts are each checked against their
  // own field width before any copy is made.
  const Asn1String* wide[] = {key->modulus, key->publicExponent, key->privateExponent};
  const Asn1String* narrow[] = {key->prime1, key->prime2, key->exponent1, key->exponent2,
                                key->coefficient};
  for (const Asn1String* part : wide) {
    if (MagnitudeLength(part) > kRsaMaxModulusBytes) RaiseError(context, err::kOther);
  }
  for (const Asn1String* part : narrow) {
    if (MagnitudeLength(part) > kRsaMaxPrimeBytes) RaiseError(context, err::kOther);
  }
  // Of all the parts, only the modulus and public exponent must be present here. Absent private
  // parts become zero fields, and zero primes are then refused by PrimesMakeModulus.
  if (MagnitudeLength(key->modulus) == 0 || MagnitudeLength(key->publicExponent) == 0) {
    RaiseError(context, err::kOther);
  }
  block->bits = ModulusBits(key->modulus);
  PutRightAligned(block->modulus, kRsaMaxModulusBytes, key->modulus);
  PutRightAligned(block->publicExponent, kRsaMaxModulusBytes, key->publicExponent);
  PutRightAligned(block->exponent, kRsaMaxModulusBytes, key->privateExponent);
  PutRightAligned(block->prime[0], kRsaMaxPrimeBytes, key->prime1);
  PutRightAligned(block->prime[1], kRsaMaxPrimeBytes, key->prime2);
  PutRightAligned(block->primeExponent[0], kRsaMaxPrimeBytes, key->exponent1);
  PutRightAligned(block->primeExponent[1], kRsaMaxPrimeBytes, key->exponent2);
  PutRightAligned(block->coefficient, kRsaMaxPrimeBytes, key->coefficient);
  // On refusal the block is wiped before raising, so no private part is left in the caller's
  // memory.
  if (!PrimesMakeModulus(block)) {
    SecureZero(block, sizeof(*block));
    RaiseError(context, err::kOther);
  }
}

}  // namespace tavex
