// Reaches an internal header: the ciphers are checked against published vectors.
#include "engine/core/security/aes_detail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/crypto_test_support.h"
#include "support/engine_fixture.h"

namespace tavex {
namespace {

using test::Bytes;
using test::FromHex;
using test::RaisedBy;
using test::ToHex;

class AesTest : public test::EngineTest {
 protected:
  AesKey Schedule(const Bytes& key) {
    AesKey schedule;
    AesSetKey(context, &schedule, key.data(), static_cast<uint32_t>(key.size() * 8));
    return schedule;
  }
};

// The vector that SP 800-38A uses, so that encryptions can be compared.
void CountingVector(EngineContext*, uint8_t* out, uint32_t length) {
  for (uint32_t n = 0; n < length; ++n) out[n] = static_cast<uint8_t>(n);
}

const Bytes kKey = FromHex("2b7e151628aed2a6abf7158809cf4f3c");

TEST_F(AesTest, BlocksMeetFips197AppendixC) {
  const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
  const struct {
    const char* key;
    const char* cipher;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const auto& c : cases) {
    const AesKey schedule = Schedule(FromHex(c.key));
    uint8_t cipher[16], back[16];
    AesEncryptBlock(context, &schedule, plain.data(), cipher);
    AesDecryptBlock(context, &schedule, cipher, back);
    EXPECT_EQ(ToHex(cipher, 16), c.cipher) << c.key;
    EXPECT_EQ(ToHex(back, 16), ToHex(plain)) << c.key;
  }
  EXPECT_EQ(context->buildAesTables, 0u);
}

// SP 800-38A F.2.1 and F.2.2, in place, split over two calls that continue
// the chain.
TEST_F(AesTest, CbcMeetsSp80038a) {
  const std::string plain =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
  const std::string cipher =
      "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
      "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
  const AesKey schedule = Schedule(kKey);
  Bytes data = FromHex(plain);
  uint8_t chain[16];
  CountingVector(context, chain, 16);
  AesCbcEncrypt(context, &schedule, chain, data.data(), data.data(), 16);
  AesCbcEncrypt(context, &schedule, chain, data.data() + 16, data.data() + 16, 48);
  EXPECT_EQ(ToHex(data), cipher);

  CountingVector(context, chain, 16);
  AesCbcDecrypt(context, &schedule, chain, data.data(), data.data(), 32);
  AesCbcDecrypt(context, &schedule, chain, data.data() + 32, data.data() + 32, 32);
  EXPECT_EQ(ToHex(data), plain);
}

TEST_F(AesTest, KeySizesOtherThan128192256Raise) {
  AesKey schedule;
  const Bytes key(32, 1);
  for (uint32_t bits : {0u, 64u, 160u, 512u}) {
    EXPECT_EQ(RaisedBy(context, [&] { AesSetKey(context, &schedule, key.data(), bits); }),
              err::kOther)
        << bits;
  }
}

// The AES form is the vector followed by what openssl's CBC with its
// standard padding gives; decryption restores the data.
TEST_F(AesTest, DataFormAgreesWithOpensslAndRoundTrips) {
  test::ScratchDir scratch;
  const struct {
    uint32_t plain;
    uint32_t stored;
  } cases[] = {{0, 32}, {5, 32}, {15, 32}, {16, 48}, {17, 48}, {100, 128}};
  for (const auto& c : cases) {
    const Bytes data = test::PatternBytes(c.plain, c.plain + 1);
    ASSERT_EQ(AesEncryptedLength(c.plain), c.stored);
    Bytes buffer(c.stored);
    std::copy(data.begin(), data.end(), buffer.begin());
    ASSERT_EQ(AesEncryptData(context, kKey.data(), buffer.data(), c.plain, CountingVector),
              c.stored);
    EXPECT_EQ(ToHex(buffer.data(), 16), "000102030405060708090a0b0c0d0e0f");

    const std::string in = scratch.File("in.bin");
    test::WriteFileBytes(in, std::string(data.begin(), data.end()));
    int status = 0;
    const std::string expected =
        test::RunCommand("openssl enc -aes-128-cbc -K " + ToHex(kKey) +
                             " -iv 000102030405060708090a0b0c0d0e0f -in " + in,
                         &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ToHex(buffer.data() + 16, c.stored - 16),
              ToHex(Bytes(expected.begin(), expected.end())))
        << c.plain;

    EXPECT_EQ(AesDecryptData(context, kKey.data(), buffer.data(), c.stored), c.plain);
    buffer.resize(c.plain);
    EXPECT_EQ(buffer, data) << c.plain;
  }
}

TEST_F(AesTest, SystemVectorsDiffer) {
  const Bytes data = test::PatternBytes(20, 3);
  Bytes first(48), second(48);
  std::copy(data.begin(), data.end(), first.begin());
  std::copy(data.begin(), data.end(), second.begin());
  AesEncryptData(context, kKey.data(), first.data(), 20, nullptr);
  AesEncryptData(context, kKey.data(), second.data(), 20, nullptr);
  EXPECT_NE(ToHex(first.data(), 16), ToHex(second.data(), 16));
  EXPECT_EQ(AesDecryptData(context, kKey.data(), first.data(), 48), 20u);
  EXPECT_EQ(AesDecryptData(context, kKey.data(), second.data(), 48), 20u);
  first.resize(20);
  second.resize(20);
  EXPECT_EQ(first, data);
  EXPECT_EQ(second, data);
}

// Data that is not in AES form stays as it is; padding goes only when it is
// well formed (the last p bytes all hold p). Buffers are exactly as long as the data
// so that the sanitizer build catches any access outside them.
TEST_F(AesTest, DecryptionOfOddDataStaysInsideTheBuffer) {
  const AesKey schedule = Schedule(kKey);
  auto plainBlock = [](uint8_t last) {
    Bytes block(16, 0x41);
    block[15] = last;
    return block;
  };
  // The AES form of one plaintext block under the counting vector.
  auto encrypted = [&](const Bytes& block) {
    Bytes buffer(16);
    CountingVector(context, buffer.data(), 16);
    buffer.insert(buffer.end(), block.begin(), block.end());
    uint8_t chain[16];
    std::memcpy(chain, buffer.data(), 16);
    AesCbcEncrypt(context, &schedule, chain, buffer.data() + 16, buffer.data() + 16, 16);
    return buffer;
  };
  auto oneBlock = [&](uint8_t last) { return encrypted(plainBlock(last)); };
  Bytes twoOfThree = plainBlock(3);
  twoOfThree[14] = 3;
  const struct {
    Bytes stored;
    uint32_t result;
    Bytes front;  // the first result bytes afterwards
  } cases[] = {
      {Bytes{}, 0, Bytes{}},
      {Bytes(5, 7), 5, Bytes(5, 7)},
      {Bytes(15, 7), 15, Bytes(15, 7)},
      {Bytes(16, 7), 0, Bytes{}},  // a vector and no data
      {Bytes(17, 7), 17, Bytes(17, 7)},
      {Bytes(33, 7), 33, Bytes(33, 7)},
      {oneBlock(0), 16, plainBlock(0)},
      {oneBlock(17), 16, plainBlock(17)},
      {oneBlock(0xff), 16, plainBlock(0xff)},
      {oneBlock(1), 15, Bytes(15, 0x41)},
      {oneBlock(2), 16, plainBlock(2)},
      {oneBlock(16), 16, plainBlock(16)},
      {encrypted(twoOfThree), 16, twoOfThree},
      {encrypted(Bytes(16, 16)), 0, Bytes{}},
  };
  for (const auto& c : cases) {
    Bytes buffer = c.stored;
    ASSERT_EQ(
        AesDecryptData(context, kKey.data(), buffer.data(), static_cast<uint32_t>(buffer.size())),
        c.result)
        << ToHex(c.stored);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.result), c.front) << ToHex(c.stored);
  }
}

}  // namespace
}  // namespace tavex
