/*
 * Checks the MD5 routines three ways: the one-shot digest against the RFC 1321 test suite, the
 * one-shot and incremental paths against openssl's output over lengths that straddle padding and
 * block limits, and two properties of the API itself. The incremental path needs the call order
 * Md5Init, then any number of Md5Update calls, then Md5Final. The last test shows that Md5Digest
 * may write its result over its own input and that Md5Final leaves the context zeroed.
 */
#include "engine/core/security/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "support/crypto_test_support.h"
#include "support/engine_fixture.h"

namespace tavex {
namespace {

using test::AsBytes;
using test::Bytes;
using test::ToHex;

// Runs the one-shot Md5Digest into a 16-byte buffer and gives its hex form, which is compared with
// the tables and with openssl.
std::string DigestHex(const Bytes& bytes) {
  uint8_t digest[16];
  Md5Digest(bytes.data(), static_cast<uint32_t>(bytes.size()), digest);
  return ToHex(digest, 16);
}

TEST(Md5Test, MeetsTheRfc1321TestSuite) {
  const struct {
    const char* message;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(DigestHex(AsBytes(c.message)), c.digest) << c.message;
}

// Lengths around the 56-byte padding boundary and the 64-byte block, fed in
// one piece and in uneven pieces, against openssl's digest.
TEST(Md5Test, AgreesWithOpensslAcrossBlockBoundaries) {
  test::ScratchDir scratch;
  // A block holds 55 message bytes plus one padding byte and the 8-byte length (55+1+8=64), so 56
  // and 57 need a second block; 119 and 120 hit the same limit one block later, and 70000 spans
  // many blocks.
  for (uint32_t length : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 70000u}) {
    const Bytes data = test::PatternBytes(length, length);
    const std::string path = scratch.File("data.bin");
    test::WriteFileBytes(path, std::string(data.begin(), data.end()));
    int status = 0;
    const std::string expected =
        test::RunCommand("openssl dgst -md5 -r " + path + " | cut -c1-32", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(DigestHex(data) + "\n", expected) << length;

    Md5Context context;
    Md5Init(&context);
    // Pieces grow 1, 4, 13, 40, 121 and on, and the last one is clipped by std::min; for length 57
    // the takes are 1+4+13+39.
    for (uint32_t done = 0, piece = 1; done < length; piece = piece * 3 + 1) {
      const uint32_t take = std::min(piece, length - done);
      Md5Update(&context, data.data() + done, take);
      done += take;
    }
    uint8_t digest[16];
    Md5Final(&context, digest);
    EXPECT_EQ(ToHex(digest, 16) + "\n", expected) << length << " in pieces";
  }
}

TEST(Md5Test, DigestMayOverwriteItsInputAndFinalWipesTheContext) {
  Bytes data = AsBytes("abc");
  // Widened to 16 bytes only so the digest fits over the input; just the first 3 bytes are hashed.
  data.resize(16);
  Md5Digest(data.data(), 3, data.data());
  EXPECT_EQ(ToHex(data), "900150983cd24fb0d6963f7d28e17f72");

  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, data.data(), 16);
  uint8_t digest[16];
  Md5Final(&context, digest);
  // A value-initialized context, compared byte by byte, so every field Md5Final leaves behind must
  // be zero.
  const Md5Context zero{};
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
}

}  // namespace
}  // namespace tavex
