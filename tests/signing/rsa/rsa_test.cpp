/*
 * Tests the RSA code with the shared fixture key. It covers signatures compared with openssl and
 * verified, verification that refuses blocks not laid out exactly, the private operation with the
 * primes swapped, refusal and detection of damaged or oversized keys, the type 1 and type 2 block
 * routines, and the random pool's stepping. RsaTest decodes the key in SetUp and frees it in
 * TearDown, so each test may damage it without affecting the others. Sign runs RsaSign under
 * RaisedBy and returns an empty signature when it raised.
 */
#include "engine/signing/rsa/rsa.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/signing/bignum/bignum.h"
#include "engine/signing/digest/sha1.h"
#include "signing/support/key_file_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

using test::Bytes;
using test::RaisedBy;
using test::ToHex;


class RsaTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    const Bytes der = test::ReadBytes(test::SharedKeyFiles().keyDer);
    const uint8_t* in = der.data();
    key = RsaPrivateKeyDecode(context, nullptr, &in, static_cast<int64_t>(der.size()));
  }
  void TearDown() override {
    RsaKeyFree(context, key);
    EngineTest::TearDown();
  }

  Bytes Sha1(const Bytes& data) {
    Sha1Context sha;
    Sha1Init(&sha);
    Sha1Update(&sha, data.data(), data.size());
    Bytes digest(20);
    Sha1Final(&sha, digest.data());
    return digest;
  }

  Bytes Sign(const RsaKey* signer, const Bytes& digest, ErrorCode* code = nullptr) {
    // The buffer is sized for the largest modulus, then cut to the length RsaSign reports, or
    // emptied on a raise.
    Bytes signature(kRsaMaxModulusBytes);
    int length = 0;
    const ErrorCode raised = RaisedBy(context, [&] {
      RsaSign(context, kNidSha1, digest.data(), 20, signature.data(), &length, signer);
    });
    if (code) *code = raised;
    signature.resize(raised == 0 ? static_cast<size_t>(length) : 0);
    return signature;
  }

  // Runs OpenSSL's private operation on a block without padding.
  Bytes OpenSslRawSign(const Bytes& block) {
    test::ScratchDir scratch;
    const std::string in = test::WriteBytes(scratch, "block.bin", block);
    const std::string out = scratch.File("signature.bin");
    int status = 0;
    // -raw adds no padding, so the test controls every byte of the 128-byte block being signed.
    test::RunCommand("openssl rsautl -sign -raw -inkey " + test::SharedKeyFiles().keyPem +
                         " -in " + in + " -out " + out + " 2>/dev/null",
                     &status);
    EXPECT_EQ(status, 0);
    return test::ReadBytes(out);
  }

  RsaKey* key = nullptr;
};

TEST_F(RsaTest, SignsLikeOpenSslAndVerifies) {
  test::ScratchDir scratch;
  const Bytes data = test::PatternBytes(1000, 5);
  const std::string in = test::WriteBytes(scratch, "data.bin", data);
  const std::string out = scratch.File("signature.bin");
  test::RunCommand("openssl dgst -sha1 -sign " + test::SharedKeyFiles().keyPem + " -out " + out +
                   " " + in);
  const Bytes digest = Sha1(data);
  const Bytes signature = Sign(key, digest);
  // PKCS#1 v1.5 signing is deterministic, so the engine's bytes must equal openssl's exactly.
  EXPECT_EQ(ToHex(signature), ToHex(test::ReadBytes(out)));
  EXPECT_EQ(RsaVerify(context, kNidSha1, digest.data(), 20, signature.data(), 128, key), 1);
  Bytes changed = digest;
  changed[0] ^= 1;
  // Flipping one bit of the digest must fail verification, and so must a signature length of 127,
  // one short of the modulus.
  EXPECT_EQ(RsaVerify(context, kNidSha1, changed.data(), 20, signature.data(), 128, key), 0);
  EXPECT_EQ(RsaVerify(context, kNidSha1, digest.data(), 20, signature.data(), 127, key), 0);
}

TEST_F(RsaTest, VerifyRefusesBlocksThatOnlyContainTheDigestInfo) {
  const Bytes digest = Sha1(test::PatternBytes(10, 1));
  // info is the 15-byte prefix shown followed by the 20-byte digest, 35 bytes in all.
  const Bytes info = test::FromHex("3021300906052b0e03021a05000414" + ToHex(digest));
  auto block = [&](int padding, const Bytes& tail) {
    Bytes bytes = {0x00, 0x01};
    bytes.insert(bytes.end(), static_cast<size_t>(padding), 0xFF);
    bytes.push_back(0x00);
    bytes.insert(bytes.end(), info.begin(), info.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  // 3 counts the leading 00 01 and the 00 before the DigestInfo, and 35 is the DigestInfo, which
  // leaves 128 - 3 - 35 = 90 bytes of 0xFF.
  const int padding = 128 - 3 - static_cast<int>(info.size());
  // A block laid out exactly verifies. The next case trades four 0xFF bytes for four trailing
  // zeros, keeping 128 bytes, so only the trailing bytes make it wrong.
  EXPECT_EQ(RsaVerify(context, kNidSha1, digest.data(), 20, OpenSslRawSign(block(padding, {})).data(),
                      128, key),
            1);
  // Trailing bytes after the DigestInfo, short padding, wrong block type.
  EXPECT_EQ(RsaVerify(context, kNidSha1, digest.data(), 20,
                      OpenSslRawSign(block(padding - 4, Bytes(4, 0))).data(), 128, key),
            0);
  // The same layout with the second byte set to 2 instead of 1.
  Bytes typeTwo = block(padding, {});
  typeTwo[1] = 2;
  EXPECT_EQ(RsaVerify(context, kNidSha1, digest.data(), 20, OpenSslRawSign(typeTwo).data(), 128, key),
            0);
}

TEST_F(RsaTest, PrivateOperationHoldsWhenQIsTheLargerPrime) {
  // Swap the primes: q > p, and the coefficient becomes p^-1 mod q.
  const Bytes digest = Sha1(test::PatternBytes(64, 2));
  const Bytes expected = Sign(key, digest);
  // Swapping p with q and dP with dQ leaves the coefficient wrong, so it is recomputed below from
  // the swapped primes.
  std::swap(key->prime1, key->prime2);
  std::swap(key->exponent1, key->exponent2);
  BigDigit p[kBigNumMaxDigits], q[kBigNumMaxDigits], inverse[kBigNumMaxDigits];
  BigNumFromBytes(p, kBigNumMaxDigits, key->prime1->data, key->prime1->length);
  BigNumFromBytes(q, kBigNumMaxDigits, key->prime2->data, key->prime2->length);
  BigNumModInverse(inverse, q, p, kBigNumMaxDigits);
  uint8_t bytes[64];
  // The inverse is written out as 64 bytes, half of the 128-byte modulus.
  BigNumToBytes(bytes, 64, inverse, kBigNumMaxDigits);
  Asn1StringSet(context, key->coefficient, bytes, 64);
  EXPECT_EQ(RsaKeyCheckPrivate(context, key), RsaKeyState::kSound);
  // The private result does not depend on which prime comes first, so the signature must match the
  // one made before the swap.
  EXPECT_EQ(ToHex(Sign(key, digest)), ToHex(expected));
}

TEST_F(RsaTest, RefusesKeysThatCannotBeRight) {
  const Bytes digest = Sha1(test::PatternBytes(3, 3));
  ErrorCode code = 0;
  // A prime that is not a factor of the modulus.
  key->prime1->data[key->prime1->length - 1] ^= 2;
  Sign(key, digest, &code);
  EXPECT_EQ(code, err::kOther);
  // An emptied p must raise the same kOther.
  Asn1StringSet(context, key->prime1, nullptr, 0);
  Sign(key, digest, &code);
  EXPECT_EQ(code, err::kOther);
  // A modulus beyond the 1024-bit limit.
  RsaKey* large = RsaKeyNew(context);
  large->modulus = Asn1IntegerNew(context);
  const Bytes modulus = test::PatternBytes(256, 4);
  Asn1StringSet(context, large->modulus, modulus.data(), 256);
  Sign(large, digest, &code);
  // Only a nonzero code is required here; large has no part set apart from its modulus.
  EXPECT_NE(code, 0u);
  RsaKeyFree(context, large);
}

// Every part the private operation or its identities use is looked at; the
// primes may come in either order; a key too large for the arithmetic is
// not judged.
TEST_F(RsaTest, KeyCheckFindsEveryDamagedPart) {
  EXPECT_EQ(RsaKeyCheckPrivate(context, key), RsaKeyState::kSound);
  const struct {
    const char* name;
    // Pointers to members let one loop damage each part of the same key in turn.
    Asn1String* RsaKey::*part;
  } parts[] = {
      {"n", &RsaKey::modulus},     {"e", &RsaKey::publicExponent}, {"d", &RsaKey::privateExponent},
      {"p", &RsaKey::prime1},      {"q", &RsaKey::prime2},         {"dP", &RsaKey::exponent1},
      {"dQ", &RsaKey::exponent2},  {"qInv", &RsaKey::coefficient},
  };
  for (const auto& part : parts) {
    SCOPED_TRACE(part.name);
    Asn1String* integer = key->*part.part;
    const Bytes kept(integer->data, integer->data + integer->length);
    // Flipping bit 1 of the last byte changes the value but keeps its length, so the check must
    // catch a wrong value, not just a missing one.
    integer->data[integer->length - 1] ^= 0x02;
    EXPECT_EQ(RsaKeyCheckPrivate(context, key), RsaKeyState::kDamaged);
    Asn1StringSet(context, integer, nullptr, 0);
    EXPECT_EQ(RsaKeyCheckPrivate(context, key), RsaKeyState::kDamaged);
    Asn1StringSet(context, integer, kept.data(), static_cast<int>(kept.size()));
    // Restoring the kept bytes must make the key sound again, so each part is tested in isolation.
    EXPECT_EQ(RsaKeyCheckPrivate(context, key), RsaKeyState::kSound);
  }
  // A null key counts as damaged.
  EXPECT_EQ(RsaKeyCheckPrivate(context, nullptr), RsaKeyState::kDamaged);

  RsaKey* large = RsaKeyNew(context);
  large->modulus = Asn1IntegerNew(context);
  const Bytes modulus = test::PatternBytes(256, 4);
  Asn1StringSet(context, large->modulus, modulus.data(), 256);
  // The 256-byte modulus is twice the fixture's 128 bytes, too large for the arithmetic, so it is
  // reported rather than judged.
  EXPECT_EQ(RsaKeyCheckPrivate(context, large), RsaKeyState::kBeyondArithmetic);
  RsaKeyFree(context, large);
}

TEST_F(RsaTest, BlocksOfTypeOneAndTwo) {
  RsaPrivateKeyBlock privateBlock;
  RsaPublicKeyBlock publicBlock;
  RsaKeyToPrivateBlock(context, key, &privateBlock);
  RsaKeyToPublicBlock(context, key, &publicBlock);
  uint8_t output[128];
  int length = 0;
  // 117 = 128 - 11, because a type 1 block needs at least 11 bytes of header and padding. 118
  // bytes is therefore too long.
  const Bytes tooLong(118, 1), longest(117, 1);
  EXPECT_EQ(RsaPrivateEncrypt(output, &length, tooLong.data(), 118, &privateBlock), kRsaLengthError);
  ASSERT_EQ(RsaPrivateEncrypt(output, &length, longest.data(), 117, &privateBlock), 0);
  uint8_t opened[128];
  int openedLength = 0;
  EXPECT_EQ(RsaPublicDecrypt(opened, &openedLength, output, 128, &publicBlock), 0);
  EXPECT_EQ(openedLength, 117);
  // Input equal to the modulus is not smaller than it, so the public operation must refuse it.
  EXPECT_EQ(RsaPublicOperation(output, &length, privateBlock.modulus, 128, &publicBlock), kRsaDataError);
  RandomPool pool;
  RandomPoolInit(&pool);
  const Bytes message = test::AsBytes("session key");
  // Type 2 padding needs random bytes, so an unseeded pool makes encryption return kRsaNeedsRandom
  // until it is seeded from the system.
  EXPECT_EQ(RsaPublicEncrypt(output, &length, message.data(), 11, &publicBlock, &pool), kRsaNeedsRandom);
  RandomPoolSeedFromSystem(context, &pool);
  ASSERT_EQ(RsaPublicEncrypt(output, &length, message.data(), 11, &publicBlock, &pool), 0);
  EXPECT_EQ(RsaPrivateDecrypt(opened, &openedLength, output, 128, &privateBlock), 0);
  EXPECT_EQ(Bytes(opened, opened + openedLength), message);
  // A type 2 block does not open as a signature.
  EXPECT_EQ(RsaPublicDecrypt(opened, &openedLength, output, 128, &publicBlock), kRsaDataError);
  RandomPoolFinal(&pool);
}

TEST(RandomPoolTest, StepsItsStateAfterEveryBlock) {
  RandomPool pool;
  RandomPoolInit(&pool);
  uint8_t out[20];
  // Before any seed, generation returns kRsaNeedsRandom.
  EXPECT_EQ(RandomPoolGenerate(out, 4, &pool), kRsaNeedsRandom);
  const Bytes seed(256, 7);
  RandomPoolUpdate(&pool, seed.data(), 256);
  // The rest of the state is zeroed, so each case's outcome depends only on the two bytes set
  // here.
  std::memset(pool.state, 0, 16);
  pool.state[14] = 0x05;
  // Clearing outputAvailable makes the next Generate produce a new block and step the state.
  pool.outputAvailable = 0;
  RandomPoolGenerate(out, 1, &pool);
  EXPECT_EQ(ToHex(pool.state + 14, 2), "0601");
  pool.state[14] = 0x00;
  pool.state[15] = 0x05;
  pool.outputAvailable = 0;
  RandomPoolGenerate(out, 1, &pool);
  EXPECT_EQ(ToHex(pool.state + 14, 2), "0006");
  pool.state[14] = 0x11;
  pool.state[15] = 0xFF;
  pool.outputAvailable = 0;
  RandomPoolGenerate(out, 1, &pool);
  EXPECT_EQ(ToHex(pool.state + 14, 2), "1100");
  RandomPoolFinal(&pool);
}

}  // namespace
}  // namespace tavex
