// The PKCS#12 key derivation (PKCS #12 v1.0 Appendix B) with SHA-1, and
// the password's BMPString form.
#include <algorithm>
#include <cstring>

#include "engine/core/base/secure_zero.h"
#include "engine/core/base/writers.h"
#include "engine/signing/bignum/bignum.h"
#include "engine/signing/digest/sha1.h"
#include "engine/signing/pkcs12/pbe.h"

namespace tavex {
namespace {

// v of Appendix B, the SHA-1 block of 64 bytes; kBlockDigits counts it in 4-byte digits, 16 of
// them.
constexpr int kBlockLength = kSha1BlockLength;  // v
constexpr int kBlockDigits = kBlockLength / 4;

// Rounds up to whole 64-byte blocks: 8 gives 64, 64 gives 64, 65 gives 128.
int RoundUpToBlocks(int length) {
  return kBlockLength * ((length + kBlockLength - 1) / kBlockLength);
}

// Fills target by repeating source.
void Repeat(uint8_t* target, int targetLength, const uint8_t* source, int sourceLength) {
  // sourceLength must be above zero, since n % sourceLength divides by it, and the callers only
  // pass a non-empty source; for example ab repeated into 5 bytes gives ababa.
  for (int n = 0; n < targetLength; ++n) target[n] = source[n % sourceLength];
}

// block = (block + b + 1) mod 2^512, both big-endian 64-byte numbers.
void AddPlusOne(uint8_t* block, const uint8_t* b) {
  // The digits hold bytes derived from the password, so both copies are wiped before returning.
  BigDigit x[kBlockDigits], y[kBlockDigits], one[kBlockDigits] = {1};
  BigNumFromBytes(x, kBlockDigits, block, kBlockLength);
  BigNumFromBytes(y, kBlockDigits, b, kBlockLength);
  BigNumAdd(x, x, y, kBlockDigits);
  BigNumAdd(x, x, one, kBlockDigits);
  BigNumToBytes(block, kBlockLength, x, kBlockDigits);
  SecureZero(x, sizeof(x));
  SecureZero(y, sizeof(y));
}

}  // namespace

// Each unit is written big-endian: the password A of length 1 gives 00 41 00 00 and a length of 4.
// An empty string still gives the two zero bytes (length 2), unlike a null password, so the two
// derive different keys.
uint8_t* Pkcs12PasswordToBmp(EngineContext* context, const char* password, int length,
                             int* outLength) {
  if (!password) {
    *outLength = 0;
    return nullptr;
  }
  if (length < 0) length = static_cast<int>(std::strlen(password));
  const int bmpLength = 2 * length + 2;
  auto* bmp = static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(bmpLength)));
  for (int n = 0; n < length; ++n) {
    const uint16_t unit = WinAnsiToUnicode(static_cast<uint8_t>(password[n]));
    bmp[2 * n] = static_cast<uint8_t>(unit >> 8);
    bmp[2 * n + 1] = static_cast<uint8_t>(unit);
  }
  bmp[2 * length] = 0;
  bmp[2 * length + 1] = 0;
  *outLength = bmpLength;
  return bmp;
}

// Each round hashes D (64 bytes of id) followed by I, then rehashes the digest iterations-1 more
// times; a 24-byte 3DES key takes two rounds, 20 bytes and then 4. A count of zero or below hashes
// only once.
void Pkcs12KeyGen(EngineContext* context, const uint8_t* bmpPassword, int bmpLength,
                  const uint8_t* salt, int saltLength, int id, int iterations, int outLength,
                  uint8_t* output) {
  // A negative count is taken as 0, so the cast to uint64_t cannot wrap to a huge value.
  if (static_cast<uint64_t>(iterations > 0 ? iterations : 0) > kPkcs12MostIterations) {
    RaiseError(context, err::kAsn1NotImplemented);
  }
  const int sLength = saltLength > 0 ? RoundUpToBlocks(saltLength) : 0;
  const int pLength = bmpLength > 0 ? RoundUpToBlocks(bmpLength) : 0;
  const int iLength = sLength + pLength;
  // I holds the password: wiped on every path.
  auto* i = static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(iLength) + 1));
  uint8_t d[kBlockLength];
  uint8_t a[kSha1DigestLength];
  uint8_t b[kBlockLength];
  Sha1Context sha;
  std::memset(d, id, sizeof(d));
  if (sLength > 0) Repeat(i, sLength, salt, saltLength);
  if (pLength > 0) Repeat(i + sLength, pLength, bmpPassword, bmpLength);
  for (int produced = 0;;) {
    Sha1Init(&sha);
    Sha1Update(&sha, d, sizeof(d));
    Sha1Update(&sha, i, static_cast<size_t>(iLength));
    Sha1Final(&sha, a);
    for (int round = 1; round < iterations; ++round) {
      Sha1Init(&sha);
      Sha1Update(&sha, a, sizeof(a));
      Sha1Final(&sha, a);
    }
    const int take = std::min(kSha1DigestLength, outLength - produced);
    std::memcpy(output + produced, a, static_cast<size_t>(take));
    produced += take;
    if (produced >= outLength) break;
    Repeat(b, kBlockLength, a, kSha1DigestLength);
    for (int block = 0; block < iLength; block += kBlockLength) AddPlusOne(i + block, b);
  }
  SecureZero(i, static_cast<size_t>(iLength) + 1);
  EngineFree(context, i);
  SecureZero(a, sizeof(a));
  SecureZero(b, sizeof(b));
  SecureZero(&sha, sizeof(sha));
}

// The BMP copy of the password is wiped and freed whether or not the derivation raises.
void Pkcs12KeyGenAscii(EngineContext* context, const char* password, int passwordLength,
                       const uint8_t* salt, int saltLength, int id, int iterations, int outLength,
                       uint8_t* output) {
  int bmpLength = 0;
  uint8_t* bmp = Pkcs12PasswordToBmp(context, password, passwordLength, &bmpLength);
  EngineFinally(
      context,
      [&] {
        Pkcs12KeyGen(context, bmp, bmpLength, salt, saltLength, id, iterations, outLength, output);
      },
      [&] {
        SecureZero(bmp, static_cast<size_t>(bmpLength));
        EngineFree(context, bmp);
      });
}

// An absent count or a zero gives 1; 2048 gives 2048.
int Pkcs12IterationCount(EngineContext* context, const Asn1String* iterations) {
  if (!iterations || !iterations->data) return 1;
  const uint64_t count = Asn1IntegerGet(iterations);
  if (count > kPkcs12MostIterations) RaiseError(context, err::kAsn1NotImplemented);
  return count < 1 ? 1 : static_cast<int>(count);
}

}  // namespace tavex
