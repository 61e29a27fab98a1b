/*
 * Loads PKCS#12 key files from a shared fixture and checks what Pkcs12Parse gives back: the RSA
 * key, its certificate and any further certificates. It also checks the error code raised for each
 * refused file, that all outputs stay null after a refusal, and that truncated input raises.
 * KeyFileTest::Load decodes and parses inside RaisedBy so that a raised error comes back as a
 * code, and it frees the decoded PFX itself. Callers own the key and certificates they receive and
 * release them through FreeAll.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/signing/pkcs12/pkcs12.h"
#include "signing/support/key_file_fixture.h"

namespace tavex {
namespace {

using test::Bytes;
using test::RaisedBy;

class KeyFileTest : public test::EngineTest {
 protected:
  // Decodes and parses a key file; gives the code raised.
  ErrorCode Load(const std::string& path, const char* password, RsaKey** key,
                 X509Certificate** certificate, Asn1Stack** certificates) {
    const Bytes bytes = test::ReadBytes(path);
    Pkcs12Pfx* pfx = nullptr;
    // Decoding and parsing run in one RaisedBy call, so a decoding error skips the parse. pfx
    // stays null unless decoding returned, and it is freed whether or not the lambda raised.
    const ErrorCode code = RaisedBy(context, [&] {
      const uint8_t* in = bytes.data();
      pfx = Pkcs12PfxDecode(context, nullptr, &in, static_cast<int64_t>(bytes.size()));
      Pkcs12Parse(context, pfx, password, key, certificate, certificates);
    });
    Pkcs12PfxFree(context, pfx);
    return code;
  }
  void FreeAll(RsaKey* key, X509Certificate* certificate, Asn1Stack* certificates) {
    RsaKeyFree(context, key);
    X509CertFree(context, certificate);
    Asn1StackFreeAll(certificates, Asn1ErasedFree<X509Certificate, X509CertFree>);
  }
};

// With a MAC, without one (the decryption then checks the password), and
// without either: a file that nothing protects takes any password, as
// there is nothing to check it against.
TEST_F(KeyFileTest, LoadsTheKeyAndItsCertificate) {
  const auto& files = test::SharedKeyFiles();
  const struct {
    const char* variant;
    const char* password;
  } cases[] = {
      {"legacy", "secret"},  {"nomaciter", "secret"}, {"plain", "secret"},
      {"nomac", "secret"},   {"nomac-key", "secret"}, {"nomac-plain", "secret"},
      {"nomac-plain", "wrong"},
  };
  for (const auto& [variant, password] : cases) {
    RsaKey* key = nullptr;
    X509Certificate* certificate = nullptr;
    Asn1Stack* certificates = nullptr;
    EXPECT_EQ(Load(files.P12(variant), password, &key, &certificate, &certificates), 0u) << variant;
    ASSERT_NE(key, nullptr) << variant;
    ASSERT_NE(certificate, nullptr);
    // The fixture key's modulus is 128 bytes, that is 1024 bits.
    EXPECT_EQ(RsaKeyModulusBytes(key), 128);
    char* name = X509GetSubjectCommonName(context, certificate);
    EXPECT_STREQ(name, "Stamp Signer");
    EngineFree(context, name);
    // The certificate is the one OpenSSL wrote, byte for byte.
    const Bytes written = test::EncodeToBytes(X509CertEncode, static_cast<const X509Certificate*>(certificate));
    EXPECT_EQ(written, test::ReadBytes(files.certDer));
    // Only the legacy file carries a further certificate; the other variants hold just the
    // signer's.
    EXPECT_EQ(Asn1StackCount(certificates), std::string(variant) == "legacy" ? 1 : 0) << variant;
    FreeAll(key, certificate, certificates);
  }
}

// A wrong password, with a MAC or without one (the certificates' or the
// key's decryption fails), unsupported protection, a key whose parts
// disagree and a certificate of another key: refused, nothing left behind.
TEST_F(KeyFileTest, RefusesWhatItCannotTrust) {
  const auto& files = test::SharedKeyFiles();
  struct Case {
    std::string variant;
    const char* password;
    ErrorCode code;
  };
  // Each case names a variant and the exact code it must raise. On protected files, a null
  // password must fail with the same code as a wrong one.
  std::vector<Case> cases = {
      {"legacy", "wrong", err::kAsn1BadPassword},
      {"legacy", nullptr, err::kAsn1BadPassword},
      {"nomac", "wrong", err::kAsn1BadPassword},
      {"nomac", nullptr, err::kAsn1BadPassword},
      {"nomac-key", "wrong", err::kAsn1BadPassword},
      {"modern", "secret", err::kUnsupportedEncrypt},
      {"manyiter", "secret", err::kAsn1NotImplemented},
      {"mismatched", "secret", err::kCertificateKeyMismatch},
  };
  // One case per damaged key part, each expected to raise kPrivateKeyDamaged.
  for (const test::KeyPart& part : test::kDamagedKeyParts) {
    cases.push_back({std::string("damaged-") + part.name, "secret", err::kPrivateKeyDamaged});
  }
  for (const auto& c : cases) {
    RsaKey* key = nullptr;
    X509Certificate* certificate = nullptr;
    Asn1Stack* certificates = nullptr;
    EXPECT_EQ(Load(files.P12(c.variant), c.password, &key, &certificate, &certificates), c.code)
        << c.variant << " " << (c.password ? c.password : "(null)");
    // A refusal must leave all three outputs null, so the caller has nothing to free.
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(certificate, nullptr);
    EXPECT_EQ(certificates, nullptr);
  }
}

TEST_F(KeyFileTest, WithoutKeyOutputsOnlyTheFurtherCertificatesAreListed) {
  Asn1Stack* certificates = nullptr;
  // Null key and certificate outputs mean only the further certificates are asked for.
  EXPECT_EQ(Load(test::SharedKeyFiles().P12("legacy"), "secret", nullptr, nullptr, &certificates), 0u);
  // The stack holds only the issuing certificate, even though no output received the signer's
  // certificate.
  ASSERT_EQ(Asn1StackCount(certificates), 1);
  char* name = X509GetSubjectCommonName(
      context, static_cast<X509Certificate*>(Asn1StackGet(certificates, 0)));
  EXPECT_STREQ(name, "Stamp CA");
  EngineFree(context, name);
  FreeAll(nullptr, nullptr, certificates);
}

TEST_F(KeyFileTest, TruncatedKeyFilesRaiseAndNeverReadBeyond) {
  const Bytes whole = test::ReadBytes(test::SharedKeyFiles().P12("plain"));
  // Prefixes of 0, 37, 74 and more bytes, each shorter than the whole file, must all raise.
  for (size_t length = 0; length < whole.size(); length += 37) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(length));
    // Asks for the capacity to match the cut length, so the heap block ends at the last byte and a
    // memory checker can catch any read past it.
    cut.shrink_to_fit();
    EXPECT_NE(RaisedBy(context,
                       [&] {
                         const uint8_t* in = cut.data();
                         Pkcs12PfxFree(context, Pkcs12PfxDecode(context, nullptr, &in,
                                                                static_cast<int64_t>(cut.size())));
                       }),
              0u)
        << length;
  }
}

}  // namespace
}  // namespace tavex
