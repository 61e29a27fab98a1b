// Passwords as a person types them, in UTF-8, on files whose passwords are
// kept in PDFDocEncoding, as qpdf writes them for revisions 2 to 4.
#include <string>

#include "engine/core/document/document.h"
#include "engine/core/save/save.h"
#include "engine/core/security/document_security.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"
#include "support/security_oracle.h"

namespace tavex {
namespace {

using test::RunCommand;

// "hôtel" and "Łódź €" as typed; the second has letters and a sign that
// PDFDocEncoding keeps outside Latin-1.
constexpr char kUser[] = "h\xC3\xB4tel";
constexpr char kOwner[] = "\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x82\xAC";
// The user password's PDFDocEncoding (and Latin-1) bytes.
constexpr char kUserPdfDoc[] = "h\xF4tel";

class TypedPasswordTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    sample = test::WriteFixture(scratch.path(), "sample.pdf", test::SampleDocument());
  }

  // The sample encrypted by qpdf with the typed passwords; keyOptions
  // follow the passwords, qpdfOptions come before them.
  std::string Encrypt(const std::string& name, const std::string& keyOptions,
                      const std::string& qpdfOptions = "") {
    const std::string path = scratch.File(name + ".pdf");
    int status = -1;
    const std::string output = RunCommand(
        "qpdf --allow-weak-crypto --object-streams=disable " + qpdfOptions + " --encrypt '" +
            kUser + "' '" + kOwner + "' " + keyOptions + " -- '" + sample + "' '" + path + "' 2>&1",
        &status);
    EXPECT_EQ(status, 0) << output;
    return path;
  }

  test::ScratchDir scratch;
  std::string sample;
};

// What MuPDF draws as text with the password.
std::string MupdfText(const std::string& path, const std::string& password) {
  return RunCommand("mutool draw -q -F txt -p '" + password + "' '" + path + "' 2>/dev/null");
}

// RC4 with 40 and 128 bits and AES-128: the typed passwords open the file as
// qpdf and MuPDF open it, while the byte-for-byte check still wants the
// stored bytes; the copy keeps the key and opens with the typed passwords in
// qpdf, MuPDF and the engine.
TEST_F(TypedPasswordTest, TypedPasswordsOpenFilesKeptInPdfDocEncoding) {
  const struct {
    const char* name;
    const char* keyOptions;
  } cases[] = {{"rc4-40", "40"}, {"rc4-128", "128 --use-aes=n"}, {"aes-128", "128 --use-aes=y"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Encrypt(c.name, c.keyOptions);
    const std::string qpdfView = test::QpdfEncryption(path, kUser);
    ASSERT_NE(qpdfView.find("key="), std::string::npos) << qpdfView;
    ASSERT_NE(MupdfText(path, kUser).find("Hello (world)"), std::string::npos);

    EngineDocument* document = DocOpenFile(context, path.c_str());
    EXPECT_EQ(DocCheckPassword(document, kUser), 0);
    EXPECT_EQ(DocCheckPassword(document, kUserPdfDoc), 1);
    EXPECT_EQ(DocCheckTypedPassword(document, "wrong"), 0);
    // A character PDFDocEncoding lacks leaves no form to try.
    EXPECT_EQ(DocCheckTypedPassword(document, "h\xC3\xB4tel\xE2\x9C\x93"), 0);
    EXPECT_EQ(DocCheckTypedPassword(document, kOwner), 2);
    EXPECT_EQ(DocCheckTypedPassword(document, kUserPdfDoc), 1);
    EXPECT_EQ(DocCheckTypedPassword(document, kUser), 1);
    EXPECT_NE(qpdfView.find("key=" + test::FileKeyHex(document)), std::string::npos) << qpdfView;
    const std::string saved = scratch.File("saved.pdf");
    DocSaveToFile(document, saved.c_str());
    DocFree(document);

    EXPECT_EQ(test::QpdfEncryption(saved, kUser), qpdfView);
    int status = -1;
    const std::string check =
        RunCommand("qpdf --check '--password=" + std::string(kOwner) + "' '" + saved + "' 2>&1",
                   &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_NE(MupdfText(saved, kUser).find("Hello (world)"), std::string::npos);
    EngineDocument* copy = DocOpenFile(context, saved.c_str());
    EXPECT_EQ(DocCheckTypedPassword(copy, kUser), 1);
    EXPECT_EQ(DocCheckTypedPassword(copy, kOwner), 2);
    DocFree(copy);
  }
}

// A file whose password was kept as the typed UTF-8 bytes opens with them
// as they are; their PDFDocEncoding form is no password of it.
TEST_F(TypedPasswordTest, PasswordsKeptAsUtf8BytesOpenAsTheyAre) {
  const std::string path = Encrypt("utf8-bytes", "128", "--password-mode=bytes");
  EngineDocument* document = DocOpenFile(context, path.c_str());
  EXPECT_EQ(DocCheckTypedPassword(document, kUserPdfDoc), 0);
  EXPECT_EQ(DocCheckTypedPassword(document, kUser), 1);
  EXPECT_EQ(DocCheckTypedPassword(document, kOwner), 2);
  DocFree(document);
}

}  // namespace
}  // namespace tavex
