/*
 * Checks the SHA-1 and HMAC-SHA1 routines against known digests, against each other across every
 * block function the processor can run, and against the openssl command line. Sha1Hex and HmacHex
 * drive the Init, Update, Final sequence and return the digest as lowercase hex. ForcedPath swaps
 * the process-wide block function that Sha1Update calls and restores the earlier one when it is
 * destroyed, so a test that forces a path must keep the guard alive across all its hashing. Tests
 * that compare with openssl first write their input into a scratch directory.
 */
#include "engine/signing/digest/sha1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/signing/digest/sha1_blocks.h"

#include "signing/support/der_test_support.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

using test::AsBytes;
using test::Bytes;
using test::FromHex;
using test::PatternBytes;
using test::ToHex;

// Feeds the bytes in pieces of chunk bytes. A chunk of zero means one piece: it becomes size+1, so
// the loop runs once for nonempty input and not at all for empty input. For 10 bytes and chunk 4,
// the pieces are 4, 4 and 2.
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

// Every block function this processor can run, with its name.
struct BlockPath {
  const char* name;
  Sha1BlockFunction function;
};

// The portable function always comes first. The x86 function is added only when the build has the
// extensions and the running processor reports them, so the loops below exercise only paths that
// can run here.
std::vector<BlockPath> AvailablePaths() {
  std::vector<BlockPath> paths{{"portable", Sha1CompressBlocksPortable}};
#ifdef TAVEX_SHA1_X86_EXTENSIONS
  if (Sha1X86ExtensionsAvailable()) paths.push_back({"x86 extensions", Sha1CompressBlocksX86});
#endif
  return paths;
}

// Makes Sha1Update use one block function while it lives.
class ForcedPath {
 public:
  // Sha1UseBlockFunction returns the function it replaces, and the destructor puts that one back.
  explicit ForcedPath(Sha1BlockFunction function) : previous_(Sha1UseBlockFunction(function)) {}
  ~ForcedPath() { Sha1UseBlockFunction(previous_); }

 private:
  Sha1BlockFunction previous_;
};

TEST(Sha1Test, ChoosesTheExtensionsWhereTheProcessorHasThem) {
#ifdef TAVEX_SHA1_X86_EXTENSIONS
  // With the extensions compiled in, the default must be the x86 function exactly when the
  // processor supports it.
  EXPECT_EQ(Sha1ActiveBlockFunction() == Sha1CompressBlocksX86, Sha1X86ExtensionsAvailable());
#else
  EXPECT_EQ(Sha1ActiveBlockFunction(), Sha1CompressBlocksPortable);
#endif
}

TEST(Sha1Test, MeetsTheFipsVectorsOnEveryPath) {
  for (const BlockPath& path : AvailablePaths()) {
    SCOPED_TRACE(path.name);
    ForcedPath forced(path.function);
    EXPECT_EQ(Sha1Hex(AsBytes("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex(AsBytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes in 4093-byte pieces splits blocks unevenly and leaves a short tail: 1000000
    // = 244 * 4093 + 1308.
    EXPECT_EQ(Sha1Hex(Bytes(1000000, 'a'), 4093), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(Sha1Hex(Bytes()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  }
}

// Every length up to a few blocks, and long inputs from unaligned starts
// fed in uneven pieces, give the portable digests on every path.
TEST(Sha1Test, EveryPathAgreesWithThePortableBlocks) {
  // All cases slice one shared pool at start offsets, so inputs sit at unaligned addresses.
  const Bytes pool = PatternBytes(300007, 17);
  struct Case {
    size_t start, length, chunk;
  };
  std::vector<Case> cases;
  // Lengths 0 to 200 cover empty input, the padding edges of the first blocks, and up to three
  // full 64-byte blocks plus a partial one. The start offset cycles through 0 to 6.
  for (size_t length = 0; length <= 200; ++length) cases.push_back({length % 7, length, 0});
  // For each start there are two cases. The first is one piece ending at byte 300000, inside the
  // 300007-byte pool. The second is 65536+start bytes fed in pieces of 1000+start.
  for (size_t start : {1u, 3u, 13u}) {
    cases.push_back({start, 300000 - start, 0});
    cases.push_back({start, 65536 + start, 1000 + start});
  }
  std::vector<std::string> expected;
  {
    // The expected digests come from the portable function alone. Its guard sits in its own scope,
    // so the default is restored before the other paths run.
    ForcedPath forced(Sha1CompressBlocksPortable);
    for (const Case& c : cases) {
      expected.push_back(Sha1Hex(Bytes(pool.begin() + c.start, pool.begin() + c.start + c.length), c.chunk));
    }
  }
  for (const BlockPath& path : AvailablePaths()) {
    ForcedPath forced(path.function);
    for (size_t n = 0; n < cases.size(); ++n) {
      const Case& c = cases[n];
      // Hashed in place, at the pool's own (unaligned) addresses.
      Sha1Context context;
      Sha1Init(&context);
      // This repeats Sha1Hex's chunking rule inline, so that Sha1Update reads straight from the
      // pool instead of from a copied Bytes.
      const size_t chunk = c.chunk == 0 ? c.length + 1 : c.chunk;
      for (size_t at = 0; at < c.length; at += chunk) {
        Sha1Update(&context, pool.data() + c.start + at, std::min(chunk, c.length - at));
      }
      uint8_t digest[kSha1DigestLength];
      Sha1Final(&context, digest);
      EXPECT_EQ(ToHex(digest, sizeof(digest)), expected[n])
          << path.name << " start " << c.start << " length " << c.length;
    }
  }
}

TEST(Sha1Test, AgreesWithOpenSslAcrossBlockBoundaries) {
  test::ScratchDir scratch;
  // At 55 bytes, the padding byte and the 8-byte length still fit in one block, while 56 needs a
  // second block. The same edge recurs at 119/120, and 63/64/65 straddle the block size itself.
  for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
    const Bytes message = PatternBytes(length, static_cast<uint32_t>(length));
    const std::string path = test::WriteBytes(scratch, "message.bin", message);
    const std::string openssl = test::RunCommand("openssl dgst -sha1 -r " + path);
    // With -r, openssl's output begins with the 40 hex digits of the digest.
    const std::string expected = openssl.substr(0, 40);
    EXPECT_EQ(Sha1Hex(message), expected) << length;
    // The same message fed in 7-byte pieces must give the same digest.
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
  // The 20-byte digest of the 80-byte key, used directly as the key, must give the same MAC.
  EXPECT_EQ(HmacHex(longKey, message), HmacHex(Bytes(digest, digest + 20), message));
  test::ScratchDir scratch;
  const std::string path = test::WriteBytes(scratch, "message.bin", message);
  const std::string openssl = test::RunCommand("openssl mac -digest SHA1 -macopt hexkey:" +
                                               ToHex(longKey) + " -in " + path + " HMAC");
  std::string lowered;
  // Keeps only the hex digits of openssl's output, lowercased, so the result compares with ToHex.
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
  // Both MACs cover an empty message, so equal output shows that the second Init kept the key
  // block from the first.
  HmacSha1Init(&context, nullptr, 0);
  uint8_t second[kSha1DigestLength];
  HmacSha1Final(&context, second);
  EXPECT_EQ(ToHex(first, 20), ToHex(second, 20));
}

}  // namespace
}  // namespace tavex
