// The pending signature: its record, what attaching a key pair checks and
// changes, and the signing time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "engine/signing/signature/signature.h"
#include "signing/support/key_file_fixture.h"

namespace tavex {
namespace {

using test::RaisedBy;

class SignatureRecordTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    document = DocNew(context);
  }
  void TearDown() override {
    DocFree(document);
    EngineTest::TearDown();
  }
  CertKeyPair* Load(const std::string& path) { return PfxLoadFile(context, path.c_str(), "secret"); }
  // A key file made here: subject and key size as given.
  std::string MakeKeyFile(const std::string& name, const std::string& subject, int bits) {
    const std::string key = scratch.File(name + ".key");
    const std::string cert = scratch.File(name + ".crt");
    const std::string p12 = scratch.File(name + ".p12");
    test::RunCommand("openssl req -x509 -newkey rsa:" + std::to_string(bits) + " -nodes -days 3 -subj '" +
                     subject + "' -keyout " + key + " -out " + cert + " 2>/dev/null");
    test::RunCommand("openssl pkcs12 -export -legacy -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES "
                     "-macalg sha1 -passout pass:secret -inkey " + key + " -in " + cert + " -out " + p12);
    return p12;
  }
  const test::KeyFiles& keys = test::SharedKeyFiles();
  test::ScratchDir scratch;
  EngineDocument* document = nullptr;
};

// Refused pairs change nothing: no pending record, a pair without a key, a
// key above 1024 bits, a certificate of another key, a key changed in
// memory after loading. The record keeps no pair and the document stays
// unarmed.
TEST_F(SignatureRecordTest, AttachRefusesBeforeAnythingChanges) {
  CertKeyPair* good = Load(keys.P12("legacy"));
  EXPECT_EQ(RaisedBy(context, [&] { DocAttachSignature(document, good); }), err::kAsn1InvalidObject);
  EXPECT_EQ(document->signOnSave, 0);

  CertKeyPair* large = Load(MakeKeyFile("large", "/CN=Large", 2048));
  CertKeyPair* other = Load(MakeKeyFile("other", "/CN=Other", 1024));
  CertKeyPair* keyless = CertKeyNew(context);
  CertKeyPair* mismatched = CertKeyNew(context);
  CertKeyPair* damaged = Load(keys.P12("legacy"));
  std::swap(keyless->certificate, other->certificate);
  std::swap(mismatched->key, other->key);
  std::swap(mismatched->certificate, good->certificate);
  Asn1String* coefficient = damaged->key->coefficient;
  coefficient->data[coefficient->length - 1] ^= 0x02;
  const struct {
    const char* name;
    const CertKeyPair* pair;
    ErrorCode code;
  } refusals[] = {
      {"no key", keyless, err::kAsn1InvalidObject},
      {"2048 bits", large, err::kAsn1NotImplemented},
      {"certificate of another key", mismatched, err::kCertificateKeyMismatch},
      {"damaged key", damaged, err::kPrivateKeyDamaged},
  };
  SignatureRecord* record = DocNewSignature(document);
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    EXPECT_EQ(RaisedBy(context, [&] { DocAttachSignature(document, refusal.pair); }), refusal.code);
    EXPECT_EQ(document->signOnSave, 0);
    EXPECT_EQ(document->pendingSignature, record);
    EXPECT_EQ(record->keyPair->certificate, nullptr);
    EXPECT_EQ(record->value, nullptr);
  }
  for (CertKeyPair* pair : {good, large, other, keyless, mismatched, damaged}) CertKeyFree(context, pair);
}

// Attaching arms the document with a prepared value; a new signature
// disarms it until its own pair is attached.
TEST_F(SignatureRecordTest, NewSignatureDisarms) {
  CertKeyPair* pair = Load(keys.P12("legacy"));
  DocNewSignature(document);
  DocAttachSignature(document, pair);
  EXPECT_EQ(document->signOnSave, 1);
  EXPECT_NE(document->pendingSignature->value, nullptr);
  SignatureRecord* fresh = DocNewSignature(document);
  EXPECT_EQ(document->signOnSave, 0);
  EXPECT_EQ(document->pendingSignature, fresh);
  CertKeyFree(context, pair);
}

// The certificate's commonName replaces a signer name set earlier; a
// certificate without one leaves it.
TEST_F(SignatureRecordTest, CommonNameReplacesTheSignerName) {
  const struct {
    std::string keyFile;
    const char* name;
  } cases[] = {
      {keys.P12("legacy"), "Stamp Signer"},
      {MakeKeyFile("nocn", "/O=Vantrel", 1024), "Earlier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignatureRecord* record = SigNew(context);
    SigSetName(record, "Earlier");
    CertKeyPair* pair = Load(c.keyFile);
    SigSetCertKey(context, record, pair);
    EXPECT_STREQ(record->signerName, c.name);
    EXPECT_NE(record->keyPair->key, pair->key);
    CertKeyFree(context, pair);
    SigFree(context, record);
  }
}

// A wrong password (with a MAC or without), a damaged key and a
// certificate of another key are reported when the key file is loaded,
// and no pair is left behind.
TEST_F(SignatureRecordTest, KeyFileFaultsAreReportedAtLoad) {
  const struct {
    std::string path;
    const char* password;
    ErrorCode code;
  } cases[] = {
      {keys.P12("legacy"), "wrong", err::kAsn1BadPassword},
      {keys.P12("nomac"), "wrong", err::kAsn1BadPassword},
      {keys.P12("damaged-p"), "secret", err::kPrivateKeyDamaged},
      {keys.P12("mismatched"), "secret", err::kCertificateKeyMismatch},
      {scratch.File("missing.p12"), "x", err::kCannotOpenFile},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RaisedBy(context, [&] { PfxLoadFile(context, c.path.c_str(), c.password); }), c.code)
        << c.path;
  }
}

// Local time with its offset, whichever side of UTC and across the date
// line of UTC.
TEST(SigningTimeTest, LocalTimeCarriesItsOffset) {
  // 2026-01-01 01:00:00 UTC.
  const time_t instant = 1767229200;
  const struct {
    const char* zone;
    const char* text;
  } cases[] = {
      {"UTC0", "D:20260101010000+00'00'"},
      {"CET-1", "D:20260101020000+01'00'"},
      {"IST-5:30", "D:20260101063000+05'30'"},
      {"BRT3", "D:20251231220000-03'00'"},
  };
  const char* saved = std::getenv("TZ");
  const std::string previous = saved ? saved : "";
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    char text[kSigTimeLength + 1];
    SigFormatTime(instant, text);
    EXPECT_STREQ(text, c.text) << c.zone;
  }
  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace tavex
