// Arming a document for signing from a PKCS#12 container in memory, in a
// file and in a stream.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/document/page_list.h"
#include "engine/forms/signing/doc_sign.h"
#include "engine/signing/signature/signature.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

class DocSignTest : public test::DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    const std::string key = scratch.File("key.pem");
    const std::string cert = scratch.File("cert.pem");
    keyFile = scratch.File("signer.p12");
    test::RunCommand("openssl req -x509 -newkey rsa:1024 -nodes -days 3 -subj '/CN=Form Signer' -keyout " +
                     key + " -out " + cert + " 2>/dev/null");
    test::RunCommand("openssl pkcs12 -export -legacy -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-RC2-40 "
                     "-macalg sha1 -passout pass:secret -inkey " + key + " -in " + cert + " -out " + keyFile);
  }
  test::ScratchDir scratch;
  std::string keyFile;
};

// Each container source arms the document with a record holding the
// certificate's name, the reason, the field name and the chosen format on
// page 1 with an empty rectangle.
TEST_F(DocSignTest, EveryContainerSourceArmsTheDocument) {
  const std::string bytes = test::ReadFileBytes(keyFile);
  const struct {
    const char* name;
    uint8_t pkcs7;
    void (*sign)(EngineDocument*, const std::string&, const std::string&, uint8_t);
  } sources[] = {
      {"memory", 1,
       [](EngineDocument* document, const std::string& path, const std::string& contents, uint8_t pkcs7) {
         (void)path;
         DocSignWithPfxMemory(document, contents.data(), static_cast<uint32_t>(contents.size()),
                              "Sig", "Checked", pkcs7, "secret");
       }},
      {"file", 0,
       [](EngineDocument* document, const std::string& path, const std::string&, uint8_t pkcs7) {
         DocSignWithPfxFile(document, path.c_str(), "Sig", "Checked", pkcs7, "secret");
       }},
      {"stream", 1,
       [](EngineDocument* document, const std::string&, const std::string& contents, uint8_t pkcs7) {
         EngineStream* stream = StreamOpenBuffer(document->context, contents.data(),
                                                 static_cast<uint32_t>(contents.size()));
         DocSignWithPfxStream(document, stream, "Sig", "Checked", pkcs7, "secret");
         StreamClose(stream);
       }},
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    source.sign(document, keyFile, bytes, source.pkcs7);
    const SignatureRecord* record = document->pendingSignature;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(document->signOnSave, 1);
    EXPECT_STREQ(record->signerName, "Form Signer");
    EXPECT_STREQ(record->reason, "Checked");
    EXPECT_STREQ(record->fieldName, "Sig");
    EXPECT_EQ(record->pkcs7, source.pkcs7);
    EXPECT_EQ(record->pageNumber, 1);
    EXPECT_EQ(record->rect[2] - record->rect[0], 0);
    EXPECT_NE(record->value, nullptr);
  }
}

// A wrong password reaches the caller; the new pending record has no key
// pair and the document is no longer armed by the earlier call.
TEST_F(DocSignTest, WrongPasswordLeavesAnUnarmedRecord) {
  DocSignWithPfxFile(document, keyFile.c_str(), "Sig", "Checked", 1, "secret");
  ASSERT_EQ(document->signOnSave, 1);
  EXPECT_EQ(test::RaisedBy(context,
                           [&] { DocSignWithPfxFile(document, keyFile.c_str(), "Sig", "Again", 1, "wrong"); }),
            0x50007u);
  EXPECT_EQ(document->signOnSave, 0);
  ASSERT_NE(document->pendingSignature, nullptr);
  EXPECT_STREQ(document->pendingSignature->reason, "Again");
  EXPECT_EQ(document->pendingSignature->keyPair->certificate, nullptr);
  EXPECT_EQ(document->pendingSignature->value, nullptr);
}

// Key files the engine cannot sign with are refused with the most specific
// code there is: a key above 1024 bits, and files protected the modern way
// (PBES2 with AES, OpenSSL 3's default, with either MAC).
TEST_F(DocSignTest, UnsupportedKeyFilesSayWhy) {
  const std::string key = scratch.File("large.pem");
  const std::string cert = scratch.File("large.crt");
  test::RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 3 -subj '/CN=Large' -keyout " +
                   key + " -out " + cert + " 2>/dev/null");
  const std::string exportTo = "openssl pkcs12 -export -passout pass:secret -inkey " + key +
                              " -in " + cert + " -out " + scratch.path() + "/";
  test::RunCommand(exportTo + "large.p12 -legacy -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1");
  test::RunCommand(exportTo + "modern.p12");
  test::RunCommand(exportTo + "aes-sha1-mac.p12 -macalg sha1");
  const struct {
    const char* file;
    ErrorCode code;
    const char* text;
  } refusals[] = {
      {"large.p12", err::kAsn1NotImplemented, "Signature Level ( Not Implemented )"},
      {"modern.p12", err::kUnsupportedEncrypt, "Cos Object Level ( Unsupported encrypt Algorithm )"},
      {"aes-sha1-mac.p12", err::kUnsupportedEncrypt,
       "Cos Object Level ( Unsupported encrypt Algorithm )"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.file);
    const std::string path = scratch.File(refusal.file);
    const ErrorCode code = test::RaisedBy(
        context, [&] { DocSignWithPfxFile(document, path.c_str(), "Sig", "Checked", 1, "secret"); });
    EXPECT_EQ(code, refusal.code);
    char text[128];
    FormatErrorText(code, text);
    EXPECT_STREQ(text, refusal.text);
    EXPECT_EQ(document->signOnSave, 0);
  }
}

}  // namespace
}  // namespace tavex
