/*
 * Tests the 3DES and RC2 block ciphers in CBC mode against fixed known answers and against the
 * openssl enc command-line tool. The TripleDes helper turns a 24-byte key into three DES schedules
 * and runs Des3CbcCrypt, with the chain buffer carried between calls as the running IV. Each test
 * encrypts and then decrypts with a fresh IV to check the round trip. The final test checks that
 * partial blocks and out-of-range key lengths are refused with err::kOther.
 */
#include "engine/signing/cipher/block_ciphers.h"

#include <gtest/gtest.h>

#include <string>

#include "signing/support/der_test_support.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

using test::Bytes;
using test::FromHex;
using test::PatternBytes;
using test::ToHex;

// Each 8-byte third of the key gets its own schedule.
struct TripleDes {
  DesKeySchedule schedules[3];
  explicit TripleDes(const Bytes& key) {
    for (int n = 0; n < 3; ++n) DesSetKey(key.data() + 8 * n, &schedules[n]);
  }
  // The chain buffer starts as the IV and is updated in place, so reusing it continues the same
  // CBC stream.
  ErrorCode Cbc(const Bytes& input, Bytes* output, Bytes* chain, int encrypt) const {
    output->resize(input.size());
    return Des3CbcCrypt(input.data(), output->data(), input.size(), &schedules[0], &schedules[1],
                        &schedules[2], chain->data(), encrypt);
  }
};

TEST(DesTest, MeetsKnownAnswersAsTripleDesWithEqualKeys) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
      {"0e329232ea6d0d73", "8787878787878787", "0000000000000000"},
      {"0101010101010101", "95f8a5e5dd31d900", "8000000000000000"},
  };
  for (const auto& c : cases) {
    // With all three keys equal, encrypt-decrypt-encrypt collapses to single DES, so single-DES
    // answers apply.
    const std::string key = std::string(c.key) + c.key + c.key;
    const TripleDes des(FromHex(key));
    Bytes chain(8, 0);
    Bytes output;
    ASSERT_EQ(des.Cbc(FromHex(c.plain), &output, &chain, 1), 0u);
    EXPECT_EQ(ToHex(output), c.cipher) << c.key;
    Bytes back;
    // Decryption must restart from the same zero IV, because encryption left the chain at the last
    // cipher block.
    chain.assign(8, 0);
    des.Cbc(output, &back, &chain, 0);
    EXPECT_EQ(ToHex(back), c.plain);
  }
}

TEST(DesTest, TripleDesCbcAgreesWithOpenSslAndChainsAcrossCalls) {
  test::ScratchDir scratch;
  const Bytes key = PatternBytes(24, 1);
  const Bytes iv = PatternBytes(8, 2);
  const Bytes plain = PatternBytes(64, 3);
  const std::string in = test::WriteBytes(scratch, "plain.bin", plain);
  const std::string out = scratch.File("cipher.bin");
  int status = 0;
  // -nopad works because the 64-byte plaintext is a whole number of 8-byte blocks.
  test::RunCommand("openssl enc -des-ede3-cbc -nopad -K " + ToHex(key) + " -iv " + ToHex(iv) +
                       " -in " + in + " -out " + out,
                   &status);
  ASSERT_EQ(status, 0);
  const TripleDes des(key);
  Bytes chain = iv;
  Bytes whole;
  des.Cbc(plain, &whole, &chain, 1);
  EXPECT_EQ(ToHex(whole), ToHex(test::ReadBytes(out)));
  // Two calls over halves continue one chain.
  chain = iv;
  Bytes first, second;
  // Splitting at 24, a block boundary, lets the second call pick up the chain exactly where the
  // first stopped.
  des.Cbc(Bytes(plain.begin(), plain.begin() + 24), &first, &chain, 1);
  des.Cbc(Bytes(plain.begin() + 24, plain.end()), &second, &chain, 1);
  first.insert(first.end(), second.begin(), second.end());
  EXPECT_EQ(ToHex(first), ToHex(whole));
  chain = iv;
  Bytes back;
  des.Cbc(whole, &back, &chain, 0);
  EXPECT_EQ(ToHex(back), ToHex(plain));
}

// Encrypts one block under a zero IV, asserts it decrypts back, and returns the cipher hex. The
// effective key bits are set apart from the key length.
std::string Rc2Encrypt(const std::string& keyHex, int effectiveBits, const std::string& plainHex) {
  Rc2Key key;
  const Bytes keyBytes = FromHex(keyHex);
  EXPECT_EQ(Rc2SetKey(&key, static_cast<int>(keyBytes.size()), keyBytes.data(), effectiveBits), 0u);
  Bytes chain(8, 0);
  const Bytes plain = FromHex(plainHex);
  Bytes cipher(8);
  Rc2CbcCrypt(plain.data(), cipher.data(), 8, &key, chain.data(), 1);
  Bytes back(8);
  chain.assign(8, 0);
  Rc2CbcCrypt(cipher.data(), back.data(), 8, &key, chain.data(), 0);
  EXPECT_EQ(ToHex(back), plainHex);
  return ToHex(cipher);
}

TEST(Rc2Test, MeetsRfc2268Vectors) {
  EXPECT_EQ(Rc2Encrypt("0000000000000000", 63, "0000000000000000"), "ebb773f993278eff");
  EXPECT_EQ(Rc2Encrypt("ffffffffffffffff", 64, "ffffffffffffffff"), "278b27e42e2f0d49");
  EXPECT_EQ(Rc2Encrypt("3000000000000000", 64, "1000000000000001"), "30649edf9be7d2c2");
  EXPECT_EQ(Rc2Encrypt("88", 64, "0000000000000000"), "61a8a244adacccf0");
  EXPECT_EQ(Rc2Encrypt("88bca90e90875a", 64, "0000000000000000"), "6ccf4308974c267f");
  EXPECT_EQ(Rc2Encrypt("88bca90e90875a7f0f79c384627bafb2", 64, "0000000000000000"),
            "1a807d272bbe5db1");
  EXPECT_EQ(Rc2Encrypt("88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000"),
            "2269552ab0f85ca6");
}

TEST(Rc2Test, FortyBitCbcAgreesWithOpenSsl) {
  test::ScratchDir scratch;
  const Bytes key = PatternBytes(5, 4);
  const Bytes iv = PatternBytes(8, 5);
  const Bytes plain = PatternBytes(40, 6);
  const std::string in = test::WriteBytes(scratch, "plain.bin", plain);
  const std::string out = scratch.File("cipher.bin");
  int status = 0;
  // RC2 needs the legacy provider loaded, and the default provider too for everything else.
  test::RunCommand("openssl enc -rc2-40-cbc -nopad -provider legacy -provider default -K " +
                       ToHex(key) + " -iv " + ToHex(iv) + " -in " + in + " -out " + out,
                   &status);
  ASSERT_EQ(status, 0);
  Rc2Key rc2;
  ASSERT_EQ(Rc2SetKey(&rc2, 5, key.data(), 40), 0u);
  Bytes chain = iv;
  Bytes cipher(plain.size());
  Rc2CbcCrypt(plain.data(), cipher.data(), plain.size(), &rc2, chain.data(), 1);
  EXPECT_EQ(ToHex(cipher), ToHex(test::ReadBytes(out)));
}

TEST(BlockCipherTest, RefusesPartialBlocksAndBadKeyLengths) {
  const TripleDes des(PatternBytes(24, 7));
  Bytes chain(8, 0);
  Bytes output(12, 0xEE);
  const Bytes input = PatternBytes(12, 8);
  // 12 bytes is not a multiple of the 8-byte block, so the call is refused.
  EXPECT_EQ(Des3CbcCrypt(input.data(), output.data(), 12, &des.schedules[0], &des.schedules[1],
                         &des.schedules[2], chain.data(), 1),
            err::kOther);
  // The 12 output bytes still read 0xEE, so nothing is written before the refusal.
  EXPECT_EQ(ToHex(output), std::string(24, 'e'));
  Rc2Key rc2;
  const Bytes key = PatternBytes(130, 9);
  // Key lengths 0 and 129 are refused, while 128 bytes with zero effective bits is accepted.
  EXPECT_EQ(Rc2SetKey(&rc2, 0, key.data(), 40), err::kOther);
  EXPECT_EQ(Rc2SetKey(&rc2, 129, key.data(), 40), err::kOther);
  EXPECT_EQ(Rc2SetKey(&rc2, 128, key.data(), 0), 0u);
  EXPECT_EQ(Rc2CbcCrypt(input.data(), output.data(), 12, &rc2, chain.data(), 0), err::kOther);
}

}  // namespace
}  // namespace tavex
