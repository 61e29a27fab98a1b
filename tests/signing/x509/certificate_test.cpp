#include <gtest/gtest.h>

#include <string>

#include "engine/signing/x509/x509.h"
#include "signing/support/key_file_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

using test::Bytes;
using test::FromHex;
using test::RaisedBy;
using test::ToHex;

class CertificateTest : public test::EngineTest {
 protected:
  X509Certificate* Decode(const Bytes& der) {
    const uint8_t* in = der.data();
    return X509CertDecode(context, nullptr, &in, static_cast<int64_t>(der.size()));
  }
};

TEST_F(CertificateTest, KeepsItsBytesNameAndKey) {
  const Bytes der = test::ReadBytes(test::SharedKeyFiles().certDer);
  X509Certificate* certificate = Decode(der);
  EXPECT_EQ(test::EncodeToBytes(X509CertEncode, static_cast<const X509Certificate*>(certificate)), der);
  // Without the kept bytes the fields encode to the same certificate.
  EngineFree(context, certificate->encoding);
  certificate->encoding = nullptr;
  EXPECT_EQ(test::EncodeToBytes(X509CertEncode, static_cast<const X509Certificate*>(certificate)), der);
  RsaKey* key = X509GetPublicKey(context, certificate);
  EXPECT_EQ(key, X509GetPublicKey(context, certificate));
  EXPECT_EQ(RsaKeyModulusBytes(key), 128);
  const std::string modulus =
      test::RunCommand("openssl x509 -noout -modulus -in " + test::SharedKeyFiles().certPem);
  std::string lowered;
  for (char c : modulus.substr(modulus.find('=') + 1)) {
    if (std::isxdigit(static_cast<unsigned char>(c))) lowered += static_cast<char>(std::tolower(c));
  }
  EXPECT_EQ(ToHex(key->modulus->data, key->modulus->length), lowered);
  X509Name* subject = certificate->tbs->subject;
  ASSERT_EQ(Asn1StackCount(subject->entries), 3);
  // Rebuilding the name from its entries gives its bytes again.
  const Bytes stored(subject->encoding->data, subject->encoding->data + subject->encoding->length);
  subject->modified = 1;
  EXPECT_EQ(test::EncodeToBytes(X509NameEncode, static_cast<const X509Name*>(subject)), stored);
  X509CertFree(context, certificate);
}

TEST_F(CertificateTest, NamesKeepTheirSetsAndFindTheFirstCommonName) {
  // SET { C=DE, CN=One }, SET { CN=Two }.
  const std::string fixed = "3027"
                            "3117" "3009060355040613024445" "300a060355040313034f6e65"
                            "310c" "300a06035504030c0354776f";
  const Bytes name = FromHex(fixed);
  const uint8_t* in = name.data();
  X509Name* decoded = X509NameDecode(context, nullptr, &in, static_cast<int64_t>(name.size()));
  ASSERT_EQ(Asn1StackCount(decoded->entries), 3);
  const int indexes[] = {0, 0, 1};
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(static_cast<X509NameEntry*>(Asn1StackGet(decoded->entries, n))->setIndex, indexes[n]);
  }
  decoded->modified = 1;
  EXPECT_EQ(ToHex(test::EncodeToBytes(X509NameEncode, static_cast<const X509Name*>(decoded))), fixed);
  X509Certificate* certificate = X509CertNew(context);
  X509NameFree(context, certificate->tbs->subject);
  certificate->tbs->subject = decoded;
  char* common = X509GetSubjectCommonName(context, certificate);
  EXPECT_STREQ(common, "One");
  EngineFree(context, common);
  X509CertFree(context, certificate);
}

TEST_F(CertificateTest, RevocationListsWithoutEntriesKeepTheirAlgorithm) {
  X509Crl* crl = X509CrlNew(context);
  Asn1ObjFree(context, crl->info->signature->algorithm);
  crl->info->signature->algorithm = Asn1ObjFromNid(context, kNidSha1WithRsa);
  Asn1ObjFree(context, crl->signatureAlgorithm->algorithm);
  crl->signatureAlgorithm->algorithm = Asn1ObjFromNid(context, kNidSha1WithRsa);
  Asn1StringSet(context, crl->info->thisUpdate, "260101000000Z", -1);
  Asn1StringSet(context, crl->signature, "\x01\x02", 2);
  X509NameRebuild(crl->info->issuer);
  const Bytes der = test::EncodeToBytes(X509CrlEncode, static_cast<const X509Crl*>(crl));
  X509CrlFree(context, crl);
  // OpenSSL reads it as a list with no revoked certificates.
  test::ScratchDir scratch;
  const std::string text = test::RunCommand("openssl crl -inform DER -noout -text -in " +
                                            test::WriteBytes(scratch, "list.crl", der));
  EXPECT_NE(text.find("No Revoked Certificates"), std::string::npos) << text;
  const uint8_t* in = der.data();
  X509Crl* back = X509CrlDecode(context, nullptr, &in, static_cast<int64_t>(der.size()));
  EXPECT_EQ(Asn1StackCount(back->info->revoked), 0);
  EXPECT_EQ(Asn1NidFromObj(back->signatureAlgorithm->algorithm), kNidSha1WithRsa);
  EXPECT_EQ(back->info->nextUpdate, nullptr);
  EXPECT_EQ(test::EncodeToBytes(X509CrlEncode, static_cast<const X509Crl*>(back)), der);
  X509CrlFree(context, back);
}

TEST_F(CertificateTest, TruncatedCertificatesRaise) {
  const Bytes whole = test::ReadBytes(test::SharedKeyFiles().certDer);
  for (size_t length = 0; length < whole.size(); length += 7) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(length));
    cut.shrink_to_fit();
    EXPECT_NE(RaisedBy(context, [&] { X509CertFree(context, Decode(cut)); }), 0u) << length;
  }
}

}  // namespace
}  // namespace tavex
