#include "engine/signing/digest/sha1.h"

#include <gtest/gtest.h>

#include <string>

#include "signing/support/der_test_support.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

using test::AsBytes;
using test::Bytes;
using test::FromHex;
using test::PatternBytes;
using test::ToHex;

std::string Sha1Hex(const Bytes& bytes, size_t chunk = 0) {
  Sha1Context context;
  Sha1Init(&context);
  if (chunk == 0) chunk = bytes.size() + 1;
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    Sha1Update(&context, bytes.data() + at, std::min(chunk, bytes.size() - at));
  }
  uint8_t digest[kSha1DigestLength];
  Sha1Final(&context, digest);
  return ToHex(digest, sizeof(digest));
}

std::string HmacHex(const Bytes& key, const Bytes& message) {
  HmacSha1Context context;
  HmacSha1Init(&context, key.data(), key.size());
  HmacSha1Update(&context, message.data(), message.size());
  uint8_t mac[kSha1DigestLength];
  HmacSha1Final(&context, mac);
  return ToHex(mac, sizeof(mac));
}

TEST(Sha1Test, MeetsTheFipsVectors) {
  EXPECT_EQ(Sha1Hex(AsBytes("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Sha1Hex(AsBytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(Sha1Hex(Bytes(1000000, 'a'), 4093), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(Sha1Hex(Bytes()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Sha1Test, AgreesWithOpenSslAcrossBlockBoundaries) {
  test::ScratchDir scratch;
  for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
    const Bytes message = PatternBytes(length, static_cast<uint32_t>(length));
    const std::string path = test::WriteBytes(scratch, "message.bin", message);
    const std::string openssl = test::RunCommand("openssl dgst -sha1 -r " + path);
    const std::string expected = openssl.substr(0, 40);
    EXPECT_EQ(Sha1Hex(message), expected) << length;
    EXPECT_EQ(Sha1Hex(message, 7), expected) << length;
  }
}

TEST(HmacSha1Test, MeetsRfc2202AndOpenSsl) {
  EXPECT_EQ(HmacHex(Bytes(20, 0x0b), AsBytes("Hi There")),
            "b617318655057264e28bc0b6fb378c8ef146be00");
  EXPECT_EQ(HmacHex(AsBytes("Jefe"), AsBytes("what do ya want for nothing?")),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(HmacHex(Bytes(80, 0xaa), AsBytes("Test Using Larger Than Block-Size Key - Hash Key First")),
            "aa4ae5e15272d00e95705637ce8a3b55ed402112");
  // A key longer than a block acts as its digest.
  const Bytes longKey = PatternBytes(80, 9);
  uint8_t digest[kSha1DigestLength];
  Sha1Context sha;
  Sha1Init(&sha);
  Sha1Update(&sha, longKey.data(), longKey.size());
  Sha1Final(&sha, digest);
  const Bytes message = PatternBytes(300, 3);
  EXPECT_EQ(HmacHex(longKey, message), HmacHex(Bytes(digest, digest + 20), message));
  test::ScratchDir scratch;
  const std::string path = test::WriteBytes(scratch, "message.bin", message);
  const std::string openssl = test::RunCommand("openssl mac -digest SHA1 -macopt hexkey:" +
                                               ToHex(longKey) + " -in " + path + " HMAC");
  std::string lowered;
  for (char c : openssl) {
    if (std::isxdigit(static_cast<unsigned char>(c))) lowered += static_cast<char>(std::tolower(c));
  }
  EXPECT_EQ(HmacHex(longKey, message), lowered);
}

TEST(HmacSha1Test, ANullKeyReusesThePreviousKeyBlock) {
  HmacSha1Context context;
  const Bytes key = AsBytes("Jefe");
  HmacSha1Init(&context, key.data(), key.size());
  uint8_t first[kSha1DigestLength];
  HmacSha1Final(&context, first);
  HmacSha1Init(&context, nullptr, 0);
  uint8_t second[kSha1DigestLength];
  HmacSha1Final(&context, second);
  EXPECT_EQ(ToHex(first, 20), ToHex(second, 20));
}

}  // namespace
}  // namespace tavex
