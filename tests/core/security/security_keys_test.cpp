// Reaches an internal header: the key algorithms are checked step by step.
#include "engine/core/security/security_keys_detail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "support/crypto_test_support.h"
// Reaches an internal header: the ciphers are checked against published vectors.
#include "engine/core/security/aes_detail.h"
#include "engine/core/security/rc4_detail.h"
#include "support/engine_fixture.h"

namespace tavex {
namespace {

using test::AsBytes;
using test::Bytes;
using test::FromHex;
using test::ToHex;

// Hex of the 32 padding bytes. The padding test expects an empty password to pad to exactly this,
// and a shorter password to be followed by the leading bytes of it.
constexpr char kPadHex[] = "28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a";
// Stored uncompressed as object 4 of the qpdf source file; after decryption the stream must equal
// this text byte for byte.
constexpr char kContent[] = "0 0 m 10 10 l S";

// Lets tests pass a std::string as pointer and length; the tests expect 1 for a matching password
// and 0 otherwise.
int32_t CheckUser(SecurityKeys* keys, const std::string& password) {
  return SecurityCheckUserPassword(keys, reinterpret_cast<const uint8_t*>(password.data()),
                                   static_cast<uint32_t>(password.size()));
}

int32_t CheckOwner(SecurityKeys* keys, const std::string& password) {
  return SecurityCheckOwnerPassword(keys, reinterpret_cast<const uint8_t*>(password.data()),
                                    static_cast<uint32_t>(password.size()));
}

// Owner comes before user, in the order SecurityComputeEntries takes them.
void ComputeEntries(SecurityKeys* keys, const std::string& owner, const std::string& user) {
  SecurityComputeEntries(
      keys, reinterpret_cast<const uint8_t*>(owner.data()), static_cast<uint32_t>(owner.size()),
      reinterpret_cast<const uint8_t*>(user.data()), static_cast<uint32_t>(user.size()));
}

// Only the first keyLength bytes are shown, so bytes of fileKey past the key length never affect a
// comparison.
std::string FileKeyHex(const SecurityKeys& keys) {
  return ToHex(keys.fileKey, static_cast<size_t>(keys.keyLength));
}

TEST(SecurityKeysTest, PasswordsArePaddedOrCutTo32Bytes) {
  const std::string pad = kPadHex;
  // The "abc" case keeps its 3 bytes (6 hex digits) and appends the first 29 pad bytes (58 hex
  // digits), 32 in all; the 40-byte password is cut to its first 32 bytes.
  const struct {
    std::string password;
    std::string padded;
  } cases[] = {
      {"", pad},
      {"abc", "616263" + pad.substr(0, 58)},
      {std::string(40, 'x'), ToHex(Bytes(32, 'x'))},
  };
  for (const auto& c : cases) {
    uint8_t padded[32];
    SecurityPadPassword(reinterpret_cast<const uint8_t*>(c.password.data()),
                        static_cast<uint32_t>(c.password.size()), padded);
    // Streams the password into the failure message so a failing case can be told apart.
    EXPECT_EQ(ToHex(padded, 32), c.padded) << c.password;
  }
}

// New security for every key length and revision: both passwords open it,
// others do not, and a failed check keeps the key in place.
TEST(SecurityKeysTest, NewEntriesAcceptTheirPasswordsAtEveryKeyLength) {
  const Bytes fileId = FromHex("00112233445566778899aabbccddeeff");
  for (int32_t R : {2, 3, 4}) {
    for (int32_t keyLength = kMinFileKeyLength; keyLength <= kMaxFileKeyLength; ++keyLength) {
      SCOPED_TRACE("R " + std::to_string(R) + ", key length " + std::to_string(keyLength));
      SecurityKeys keys{};
      keys.keyLength = keyLength;
      keys.P = -3904;
      keys.R = R;
      // Parity of the key length alternates EncryptMetadata between 0 and 1, so the loop covers
      // both values.
      keys.encryptMetadata = keyLength % 2;
      keys.fileId = fileId.data();
      keys.fileIdLength = static_cast<uint32_t>(fileId.size());
      ComputeEntries(&keys, "owner", "user");
      // Revision 2 ignores the requested length and always ends at kMinFileKeyLength.
      EXPECT_EQ(keys.keyLength, R == 2 ? kMinFileKeyLength : keyLength);
      if (R >= 3) {
        // From revision 3 on, only the first 16 bytes of U are derived; the other 16 are expected
        // to be 0x20 bytes.
        EXPECT_EQ(ToHex(keys.U + 16, 16), ToHex(Bytes(16, 0x20)));
      }
      const std::string fileKey = FileKeyHex(keys);

      // Filling the key with 0xab shows whether a failed check writes to it.
      std::memset(keys.fileKey, 0xab, sizeof keys.fileKey);
      // Swapped passwords must fail both checks.
      EXPECT_EQ(CheckUser(&keys, "owner"), 0);
      EXPECT_EQ(CheckOwner(&keys, "user"), 0);
      EXPECT_EQ(ToHex(keys.fileKey, 16), ToHex(Bytes(16, 0xab)));
      EXPECT_EQ(CheckUser(&keys, "user"), 1);
      EXPECT_EQ(FileKeyHex(keys), fileKey);
      // Zeroing first means the owner check must write the key again, not leave the one from the
      // user check.
      std::memset(keys.fileKey, 0, sizeof keys.fileKey);
      EXPECT_EQ(CheckOwner(&keys, "owner"), 1);
      EXPECT_EQ(FileKeyHex(keys), fileKey);
    }
  }
}

// RC4 keys come out at the key length plus 5, capped at 16 (5 gives 10, 11 gives 16); AES keys are
// always 16 bytes.
TEST(SecurityKeysTest, ObjectKeysAreCappedAt16Bytes) {
  const struct {
    int32_t keyLength;
    bool aes;
    uint32_t expected;
  } cases[] = {{5, false, 10}, {11, false, 16}, {16, false, 16}, {5, true, 16}, {16, true, 16}};
  for (const auto& c : cases) {
    SecurityKeys keys{};
    keys.keyLength = c.keyLength;
    uint8_t objectKey[16];
    // The returned value is how many bytes of objectKey are in use.
    EXPECT_EQ(SecurityObjectKey(&keys, 1, 0, c.aes, objectKey), c.expected) << c.keyLength;
  }
}

// Files that qpdf encrypts: their O, U, P, R, key length, file ID and
// EncryptMetadata come from qpdf's JSON; the checks must accept qpdf's
// passwords and give the file key that qpdf reports, and the object key must
// open the file's one content stream.
class QpdfFileTest : public test::EngineTest {
 protected:
  // keys.fileId points into fileId's buffer, so fileId must outlive every use of keys.
  struct Encrypted {
    SecurityKeys keys;
    Bytes fileId;
    bool aes;
    Bytes stream;  // object 4's data as stored
  };

  // One page whose content stream is object 4, with a correct xref table.
  void WriteSource(const std::string& path) {
    // Objects 1 to 4 in order; Length is taken from kContent, so the source stream is neither
    // compressed nor encrypted.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(std::strlen(kContent)) + " >>\nstream\n" + kContent +
            "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    // The table opens with the free entry for object 0; each pass of the loop adds the offset
    // where its object starts, read before the object is appended.
    std::string xref = "xref\n0 5\n0000000000 65535 f \n";
    for (int n = 0; n < 4; ++n) {
      char entry[32];
      // %010zu zero-pads the offset to 10 digits, giving the fixed 20-byte xref entry.
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
      xref += entry;
      pdf += std::to_string(n + 1) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    // startxref must point at the "xref" keyword, which begins at the file size before the table
    // is appended.
    const size_t start = pdf.size();
    pdf += xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) +
           "\n%%EOF\n";
    test::WriteFileBytes(path, pdf);
  }

  // A nonzero exit status is recorded as a failure, but the output is still returned.
  std::string Run(const std::string& command) {
    int status = 0;
    const std::string output = test::RunCommand(command, &status);
    EXPECT_EQ(status, 0) << command;
    return output;
  }

  // Gives the first capture group of the first match, or an empty string when nothing matches.
  static std::string Find(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : "";
  }

  // qpdf's own view of the file key for a password.
  std::string QpdfFileKey(const std::string& path, const std::string& password) {
    return Find(
        Run("qpdf --show-encryption-key --show-encryption --password='" + password + "' " + path),
        "Encryption key = ([0-9a-f]+)");
  }

  void Encrypt(const std::string& path, const std::string& user, const std::string& owner,
               const std::string& options, Encrypted* out) {
    const std::string source = scratch.File("source.pdf");
    WriteSource(source);
    // --static-id keeps the ID fixed; disabling object streams keeps object 4 findable by its own
    // header; uncompressed streams mean decryption alone must yield kContent.
    Run("qpdf --allow-weak-crypto --static-id --object-streams=disable --compress-streams=n " +
        source + " --encrypt '" + user + "' '" + owner + "' " + options + " -- " + path);
    const std::string json =
        Run("qpdf --json=2 --json-key=encrypt --json-key=qpdf --password='" + owner + "' " + path);
    SecurityKeys& keys = out->keys;
    // Reset so that fields not read from the JSON, fileKey among them, start at zero.
    keys = SecurityKeys{};
    // Bits to bytes: 40 gives 5, 128 gives 16.
    keys.keyLength = std::stoi(Find(json, "\"bits\": (\\d+)")) / 8;
    keys.P = std::stoi(Find(json, "\"P\": (-?\\d+)"));
    keys.V = std::stoi(Find(json, "\"V\": (\\d+)"));
    keys.R = std::stoi(Find(json, "\"R\": (\\d+)"));
    // Only a literal false gives 0; a missing entry counts as true.
    keys.encryptMetadata = Find(json, "\"/EncryptMetadata\": (\\w+)") == "false" ? 0 : 1;
    // The size assertions below catch O or U entries the pattern did not match.
    const Bytes O = FromHex(Find(json, "\"/O\": \"b:([0-9a-f]{64})\""));
    const Bytes U = FromHex(Find(json, "\"/U\": \"b:([0-9a-f]{64})\""));
    ASSERT_EQ(O.size(), 32u);
    ASSERT_EQ(U.size(), 32u);
    std::memcpy(keys.O, O.data(), 32);
    std::memcpy(keys.U, U.data(), 32);
    // Only the first string of the ID array is used for the keys.
    out->fileId = FromHex(Find(json, "\"/ID\": \\[\\s*\"b:([0-9a-f]+)\""));
    ASSERT_FALSE(out->fileId.empty());
    keys.fileId = out->fileId.data();
    keys.fileIdLength = static_cast<uint32_t>(out->fileId.size());
    // Any stream method other than AESv2 is handled as RC4.
    out->aes = Find(json, "\"streammethod\": \"(\\w+)\"") == "AESv2";

    const std::string pdf = test::ReadFileBytes(path);
    // The leading newline stops "14 0 obj" or similar from matching.
    const size_t object = pdf.find("\n4 0 obj");
    ASSERT_NE(object, std::string::npos);
    const size_t length = std::stoul(Find(pdf.substr(object, 200), "/Length (\\d+)"));
    // Adding 7 skips "stream\n", so the data starts right after the keyword line.
    const size_t data = pdf.find("stream\n", object) + 7;
    out->stream = Bytes(pdf.begin() + data, pdf.begin() + data + length);
  }

  test::ScratchDir scratch;
};

TEST_F(QpdfFileTest, ChecksAndKeysMatchQpdf) {
  const struct {
    const char* options;
    std::string user;
    std::string owner;
    int32_t R;
    int32_t keyLength;
  } cases[] = {
      {"40 --print=n --modify=n", "user", "owner", 2, 5},
      {"128", "user", "owner", 3, 16},
      {"128", "", "owner", 3, 16},
      {"128 --force-V4", "user", "owner", 4, 16},
      {"128 --use-aes=y --print=low", "user", "owner", 4, 16},
      {"128 --use-aes=y --cleartext-metadata", "user", "owner", 4, 16},
      {"40", "same", "same", 2, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.options) + ", user '" + c.user + "'");
    const std::string path = scratch.File("encrypted.pdf");
    Encrypted file;
    Encrypt(path, c.user, c.owner, c.options, &file);
    // A failed ASSERT inside Encrypt returns only from the helper; this ends the test as well.
    if (HasFatalFailure()) return;
    SecurityKeys& keys = file.keys;
    ASSERT_EQ(keys.R, c.R);
    ASSERT_EQ(keys.keyLength, c.keyLength);
    const std::string fileKey = QpdfFileKey(path, c.user);
    // Two hex digits per byte, so a 5-byte key is 10 digits.
    ASSERT_EQ(fileKey.size(), 2u * c.keyLength);
    EXPECT_EQ(QpdfFileKey(path, c.owner), fileKey);

    std::memset(keys.fileKey, 0xab, sizeof keys.fileKey);
    // Wrong passwords must fail and leave the 0xab fill untouched.
    EXPECT_EQ(CheckUser(&keys, "wrong"), 0);
    EXPECT_EQ(CheckOwner(&keys, "wrong"), 0);
    EXPECT_EQ(ToHex(keys.fileKey, 16), ToHex(Bytes(16, 0xab)));
    EXPECT_EQ(CheckUser(&keys, c.user), 1);
    EXPECT_EQ(FileKeyHex(keys), fileKey);
    std::memset(keys.fileKey, 0, sizeof keys.fileKey);
    EXPECT_EQ(CheckOwner(&keys, c.owner), 1);
    EXPECT_EQ(FileKeyHex(keys), fileKey);

    // The object key opens the content stream.
    uint8_t objectKey[16];
    // Object 4, generation 0, is the content stream written by WriteSource.
    const uint32_t objectKeyLength = SecurityObjectKey(&keys, 4, 0, file.aes, objectKey);
    Bytes data = file.stream;
    uint32_t length = static_cast<uint32_t>(data.size());
    if (file.aes) {
      // AES gives back the plain length once the vector and padding are removed, and the
      // comparison below is cut to it.
      length = AesDecryptData(context, objectKey, data.data(), length);
    } else {
      Rc4State state;
      Rc4Init(objectKey, objectKeyLength, &state);
      Rc4Crypt(data.data(), data.data(), length, &state);
    }
    EXPECT_EQ(std::string(data.begin(), data.begin() + length), kContent);

    // The same settings give qpdf's O, and U as far as it is fixed.
    SecurityKeys fresh = keys;
    ComputeEntries(&fresh, c.owner, c.user);
    EXPECT_EQ(ToHex(fresh.O, 32), ToHex(keys.O, 32));
    // For revision 2 all 32 bytes of U are fixed; later revisions fix only the first 16.
    const size_t fixedU = keys.R == 2 ? 32 : 16;
    EXPECT_EQ(ToHex(fresh.U, fixedU), ToHex(keys.U, fixedU));
    EXPECT_EQ(FileKeyHex(fresh), fileKey);
  }
}

}  // namespace
}  // namespace tavex
