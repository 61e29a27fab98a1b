#include "engine/core/security/aes_detail.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "engine/core/base/secure_zero.h"

namespace tavex {
namespace {

// Arithmetic in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1, from which the
// S-box and round tables are derived when the engine is compiled.
constexpr uint8_t Xtime(uint8_t x) {
  return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

constexpr uint8_t GfMultiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  for (; b != 0; b >>= 1, a = Xtime(a)) {
    if (b & 1) product ^= a;
  }
  return product;
}

// x^254 is the multiplicative inverse, and maps 0 to 0 as the S-box needs.
constexpr uint8_t GfInverse(uint8_t x) {
  uint8_t result = 1;
  for (unsigned exponent = 254; exponent != 0; exponent >>= 1, x = GfMultiply(x, x)) {
    if (exponent & 1) result = GfMultiply(result, x);
  }
  return result;
}

constexpr uint8_t RotateByte(uint8_t value, int bits) {
  return static_cast<uint8_t>((value << bits) | (value >> (8 - bits)));
}

constexpr uint32_t RotateRight(uint32_t value, int bits) {
  return bits == 0 ? value : (value >> bits) | (value << (32 - bits));
}

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t{b0} << 24 | uint32_t{b1} << 16 | uint32_t{b2} << 8 | b3;
}

struct SBoxes {
  std::array<uint8_t, 256> forward;
  std::array<uint8_t, 256> inverse;
};

constexpr SBoxes MakeSBoxes() {
  SBoxes boxes{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t b = GfInverse(static_cast<uint8_t>(x));
    const uint8_t s =
        b ^ RotateByte(b, 1) ^ RotateByte(b, 2) ^ RotateByte(b, 3) ^ RotateByte(b, 4) ^ 0x63;
    boxes.forward[x] = s;
    boxes.inverse[s] = static_cast<uint8_t>(x);
  }
  return boxes;
}

constexpr SBoxes kBoxes = MakeSBoxes();
constexpr const std::array<uint8_t, 256>& kSBox = kBoxes.forward;
constexpr const std::array<uint8_t, 256>& kInverseSBox = kBoxes.inverse;

using RoundTables = std::array<std::array<uint32_t, 256>, 4>;

// Table k holds, for each byte value in row k, SubBytes followed by that
// row's column of MixColumns; a round is four lookups per column.
constexpr RoundTables MakeEncryptionTables() {
  RoundTables tables{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = kSBox[x];
    const uint32_t word = Word(GfMultiply(s, 2), s, s, GfMultiply(s, 3));
    for (int k = 0; k < 4; ++k) tables[k][x] = RotateRight(word, 8 * k);
  }
  return tables;
}

// The same for InvSubBytes and InvMixColumns.
constexpr RoundTables MakeDecryptionTables() {
  RoundTables tables{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t i = kInverseSBox[x];
    const uint32_t word =
        Word(GfMultiply(i, 14), GfMultiply(i, 9), GfMultiply(i, 13), GfMultiply(i, 11));
    for (int k = 0; k < 4; ++k) tables[k][x] = RotateRight(word, 8 * k);
  }
  return tables;
}

constexpr RoundTables kEncryptionTables = MakeEncryptionTables();
constexpr RoundTables kDecryptionTables = MakeDecryptionTables();

uint32_t LoadWord(const uint8_t* bytes) { return Word(bytes[0], bytes[1], bytes[2], bytes[3]); }

void StoreWord(uint32_t word, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(word >> 24);
  bytes[1] = static_cast<uint8_t>(word >> 16);
  bytes[2] = static_cast<uint8_t>(word >> 8);
  bytes[3] = static_cast<uint8_t>(word);
}

uint32_t SubWord(uint32_t word) {
  return Word(kSBox[word >> 24], kSBox[(word >> 16) & 0xff], kSBox[(word >> 8) & 0xff],
              kSBox[word & 0xff]);
}

// The context's tables map a byte b to the decryption table entry of S(b),
// which is InvMixColumns of b alone in its row: InvMixColumns of a round key
// word without undoing SubBytes.
void BuildContextTables(EngineContext* context) {
  for (int k = 0; k < 4; ++k) {
    for (int x = 0; x < 256; ++x) {
      context->aesDecryptionTables[k][x] = kDecryptionTables[k][kSBox[x]];
    }
  }
}

uint32_t InvMixColumn(const EngineContext* context, uint32_t word) {
  const auto& t = context->aesDecryptionTables;
  return t[0][word >> 24] ^ t[1][(word >> 16) & 0xff] ^ t[2][(word >> 8) & 0xff] ^
         t[3][word & 0xff];
}

void XorBlock(uint8_t* target, const uint8_t* other) {
  for (int n = 0; n < 16; ++n) target[n] ^= other[n];
}

}  // namespace

void AesSetKey(EngineContext* context, AesKey* key, const uint8_t* keyBytes, uint32_t keyBits) {
  if (keyBits != 128 && keyBits != 192 && keyBits != 256) RaiseError(context, err::kOther);
  if (context->buildAesTables) {
    BuildContextTables(context);
    context->buildAesTables = 0;
  }
  const int keyWords = static_cast<int>(keyBits / 32);
  key->rounds = keyWords + 6;
  const int totalWords = 4 * (key->rounds + 1);
  uint32_t* w = key->encryptionRoundKeys;
  for (int i = 0; i < keyWords; ++i) w[i] = LoadWord(keyBytes + 4 * i);
  uint8_t roundConstant = 1;
  for (int i = keyWords; i < totalWords; ++i) {
    uint32_t temp = w[i - 1];
    if (i % keyWords == 0) {
      temp = SubWord(RotateRight(temp, 24)) ^ uint32_t { roundConstant } << 24;
      roundConstant = Xtime(roundConstant);
    } else if (keyWords > 6 && i % keyWords == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - keyWords] ^ temp;
  }

  // The equivalent inverse cipher: round keys in reverse order, the inner
  // ones passed through InvMixColumns.
  uint32_t* d = key->decryptionRoundKeys;
  for (int round = 0; round <= key->rounds; ++round) {
    const uint32_t* source = w + 4 * (key->rounds - round);
    const bool inner = round != 0 && round != key->rounds;
    for (int c = 0; c < 4; ++c) {
      d[4 * round + c] = inner ? InvMixColumn(context, source[c]) : source[c];
    }
  }
}

void AesEncryptBlock(EngineContext*, const AesKey* key, const uint8_t input[16],
                     uint8_t output[16]) {
  const uint32_t* rk = key->encryptionRoundKeys;
  const auto& te = kEncryptionTables;
  uint32_t s[4], t[4];
  for (int c = 0; c < 4; ++c) s[c] = LoadWord(input + 4 * c) ^ rk[c];
  for (int round = 1; round < key->rounds; ++round) {
    rk += 4;
    for (int c = 0; c < 4; ++c) {
      t[c] = te[0][s[c] >> 24] ^ te[1][(s[(c + 1) % 4] >> 16) & 0xff] ^
             te[2][(s[(c + 2) % 4] >> 8) & 0xff] ^ te[3][s[(c + 3) % 4] & 0xff] ^ rk[c];
    }
    std::memcpy(s, t, sizeof s);
  }
  rk += 4;
  for (int c = 0; c < 4; ++c) {
    const uint32_t word = Word(kSBox[s[c] >> 24], kSBox[(s[(c + 1) % 4] >> 16) & 0xff],
                               kSBox[(s[(c + 2) % 4] >> 8) & 0xff], kSBox[s[(c + 3) % 4] & 0xff]);
    StoreWord(word ^ rk[c], output + 4 * c);
  }
}

void AesDecryptBlock(EngineContext*, const AesKey* key, const uint8_t input[16],
                     uint8_t output[16]) {
  const uint32_t* rk = key->decryptionRoundKeys;
  const auto& td = kDecryptionTables;
  uint32_t s[4], t[4];
  for (int c = 0; c < 4; ++c) s[c] = LoadWord(input + 4 * c) ^ rk[c];
  for (int round = 1; round < key->rounds; ++round) {
    rk += 4;
    for (int c = 0; c < 4; ++c) {
      t[c] = td[0][s[c] >> 24] ^ td[1][(s[(c + 3) % 4] >> 16) & 0xff] ^
             td[2][(s[(c + 2) % 4] >> 8) & 0xff] ^ td[3][s[(c + 1) % 4] & 0xff] ^ rk[c];
    }
    std::memcpy(s, t, sizeof s);
  }
  rk += 4;
  for (int c = 0; c < 4; ++c) {
    const uint32_t word =
        Word(kInverseSBox[s[c] >> 24], kInverseSBox[(s[(c + 3) % 4] >> 16) & 0xff],
             kInverseSBox[(s[(c + 2) % 4] >> 8) & 0xff], kInverseSBox[s[(c + 1) % 4] & 0xff]);
    StoreWord(word ^ rk[c], output + 4 * c);
  }
}

void AesCbcEncrypt(EngineContext* context, const AesKey* key, uint8_t chain[16],
                   const uint8_t* input, uint8_t* output, uint32_t length) {
  for (uint32_t offset = 0; length - offset >= 16; offset += 16) {
    uint8_t block[16];
    std::memcpy(block, input + offset, 16);
    XorBlock(block, chain);
    AesEncryptBlock(context, key, block, chain);
    std::memcpy(output + offset, chain, 16);
  }
}

void AesCbcDecrypt(EngineContext* context, const AesKey* key, uint8_t chain[16],
                   const uint8_t* input, uint8_t* output, uint32_t length) {
  for (uint32_t offset = 0; length - offset >= 16; offset += 16) {
    uint8_t saved[16], block[16];
    std::memcpy(saved, input + offset, 16);
    AesDecryptBlock(context, key, saved, block);
    XorBlock(block, chain);
    std::memcpy(output + offset, block, 16);
    std::memcpy(chain, saved, 16);
  }
}

void SystemRandomBytes(EngineContext* context, uint8_t* out, uint32_t length) {
  uint32_t filled = 0;
  while (filled < length) {
    const ssize_t got = getrandom(out + filled, length - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      RaiseError(context, err::kOther);
    }
    filled += static_cast<uint32_t>(got);
  }
}

uint64_t AesEncryptedLength(uint32_t plainLength) {
  return 16 + uint64_t{plainLength} + (16 - plainLength % 16);
}

uint32_t AesEncryptData(EngineContext* context, const uint8_t key[16], uint8_t* buffer,
                        uint32_t plainLength, RandomBytesFunction random) {
  const uint64_t total = AesEncryptedLength(plainLength);
  if (total > UINT32_MAX) RaiseError(context, err::kOutOfBound);
  uint8_t vector[16];
  (random ? random : SystemRandomBytes)(context, vector, 16);

  AesKey schedule;
  WipeOnExit wipe(schedule);
  AesSetKey(context, &schedule, key, 128);
  const uint8_t padding = static_cast<uint8_t>(16 - plainLength % 16);
  std::memmove(buffer + 16, buffer, plainLength);
  std::memset(buffer + 16 + plainLength, padding, padding);
  std::memcpy(buffer, vector, 16);
  AesCbcEncrypt(context, &schedule, vector, buffer + 16, buffer + 16,
                static_cast<uint32_t>(total) - 16);
  return static_cast<uint32_t>(total);
}

uint32_t AesDecryptData(EngineContext* context, const uint8_t key[16], uint8_t* buffer,
                        uint32_t length) {
  if (length < 16 || length % 16 != 0) return length;
  const uint32_t cipherLength = length - 16;
  if (cipherLength == 0) return 0;  // a vector alone: empty plaintext

  AesKey schedule;
  WipeOnExit wipe(schedule);
  AesSetKey(context, &schedule, key, 128);
  uint8_t chain[16];
  std::memcpy(chain, buffer, 16);
  AesCbcDecrypt(context, &schedule, chain, buffer + 16, buffer + 16, cipherLength);
  const uint8_t padding = buffer[length - 1];
  bool padded = padding >= 1 && padding <= 16;
  for (uint32_t n = 1; padded && n <= padding; ++n) padded = buffer[length - n] == padding;
  const uint32_t plainLength = padded ? cipherLength - padding : cipherLength;
  std::memmove(buffer, buffer + 16, plainLength);
  return plainLength;
}

}  // namespace tavex
