// Reaches an internal header: the ciphers are checked against published vectors.
#include "engine/core/security/rc4_detail.h"

#include <gtest/gtest.h>

#include <string>

#include "support/crypto_test_support.h"
#include "support/engine_fixture.h"

namespace tavex {
namespace {

using test::Bytes;
using test::FromHex;
using test::ToHex;

// Uses a fresh state on each call, so the keystream always starts at offset 0.
Bytes Rc4(const Bytes& key, const Bytes& input) {
  Rc4State state;
  Rc4Init(key.data(), static_cast<uint32_t>(key.size()), &state);
  Bytes output(input.size());
  Rc4Crypt(input.data(), output.data(), static_cast<uint32_t>(input.size()), &state);
  return output;
}

TEST(Rc4Test, KeyStreamMeetsRfc6229) {
  const struct {
    const char* key;
    size_t offset;
    const char* stream;
  } cases[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
      {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
      {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
  };
  for (const auto& c : cases) {
    // RC4 on zero bytes gives the keystream itself. For offset 240 that is 256 bytes, and bytes
    // 240 to 255 are compared.
    const Bytes stream = Rc4(FromHex(c.key), Bytes(c.offset + 16, 0));
    EXPECT_EQ(ToHex(stream.data() + c.offset, 16), c.stream) << c.key << " at " << c.offset;
  }
}

// Encrypting in place and in pieces gives the one-shot result, which
// openssl's RC4 confirms; openssl 3 keeps RC4 in its legacy provider.
TEST(Rc4Test, InPlaceAndPiecewiseAgreeWithOpenssl) {
  test::ScratchDir scratch;
  int status = 0;
  // grep -q exits with status 0 only when the legacy provider lists RC4. Without it, only the
  // openssl comparison is dropped.
  test::RunCommand("openssl list -cipher-algorithms -provider legacy 2>/dev/null | grep -qi rc4",
                   &status);
  const bool haveOpenssl = status == 0;

  const Bytes input = test::PatternBytes(1000, 7);
  for (const char* cipher : {"rc4-40", "rc4"}) {
    // "rc4-40" takes a 5-byte key, which is 40 bits, and "rc4" a 16-byte one, matching the cipher
    // names passed to openssl.
    const Bytes key = test::PatternBytes(std::string(cipher) == "rc4" ? 16 : 5, 99);
    const Bytes whole = Rc4(key, input);

    Bytes pieces = input;
    Rc4State state;
    Rc4Init(key.data(), static_cast<uint32_t>(key.size()), &state);
    // 333 plus 667 makes the full 1000 bytes. The shared state carries the keystream position from
    // the first call into the second, and input and output are the same buffer.
    Rc4Crypt(pieces.data(), pieces.data(), 333, &state);
    Rc4Crypt(pieces.data() + 333, pieces.data() + 333, 667, &state);
    EXPECT_EQ(pieces, whole) << cipher;

    if (!haveOpenssl) continue;
    const std::string in = scratch.File("in.bin");
    test::WriteFileBytes(in, std::string(input.begin(), input.end()));
    // -K gives the raw key in hex and -nosalt keeps the output free of a salt header, so it is
    // compared byte for byte.
    const std::string out =
        test::RunCommand(std::string("openssl enc -") + cipher + " -K " + ToHex(key) +
                             " -nosalt -provider legacy -provider default"
                             " -in " +
                             in,
                         &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ToHex(whole), ToHex(Bytes(out.begin(), out.end()))) << cipher;
  }
  // The skip comes after the loop, so the in-library checks have already run when openssl is
  // missing.
  if (!haveOpenssl) GTEST_SKIP() << "openssl offers no RC4 (legacy provider missing)";
}

}  // namespace
}  // namespace tavex
