// Trailers that hold their Encrypt or Info dictionary directly instead of a
// reference (qpdf, Poppler and MuPDF read them): such files open, unlock and
// save encrypted as the usual ones do. The sources are qpdf's files with the
// dictionaries moved into the trailer.
#include <string>

#include "engine/core/document/document.h"
#include "engine/core/save/save.h"
#include "engine/core/security/document_security.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"
#include "support/save_support.h"
#include "support/security_oracle.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::RunCommand;

// Plain strings: nothing in a trailer is encrypted.
constexpr char kDirectInfo[] = "<< /Title (Direct title) /Producer (hand) >>";

void Qpdf(const std::string& arguments) {
  int status = 0;
  const std::string output = RunCommand("qpdf --allow-weak-crypto " + arguments + " 2>&1", &status);
  ASSERT_EQ(status, 0) << arguments << "\n" << output;
}

// What qpdf and Poppler read from a file with the password, in one shell:
// the exit statuses of qpdf --check (0 only without warnings) and of
// --requires-password, qpdf's account of the encryption, the text, and the
// Info entries.
std::string Report(const std::string& path, const std::string& password) {
  const std::string file = " '" + path + "'";
  const std::string qpdf = " '--password=" + password + "'" + file;
  const std::string poppler = " -upw '" + password + "'" + file;
  return RunCommand("qpdf --check" + qpdf + " >/dev/null 2>&1; echo \"check $?\";" +
                    " qpdf --requires-password" + file + "; echo \"requires password $?\";" +
                    " qpdf --show-encryption" + qpdf + " 2>&1;" + " pdftotext" + poppler +
                    " - 2>&1; pdfinfo" + poppler + " 2>&1 | grep -E '^(Title|Author|Producer):'");
}

std::string TitleOf(EngineDocument* document) {
  uint32_t length = 0;
  const uint8_t* bytes = DocGetInfo(document, kInfoTitle, length);
  return bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : "<none>";
}

class DirectTrailerEntriesTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    sample = test::WriteFixture(scratch.path(), "sample.pdf", test::SampleDocument());
  }
  // qpdf's file made with the options, with Encrypt (and Info when asked)
  // moved into its trailer; returns its path.
  std::string DirectEncryptFile(const std::string& name, const std::string& options,
                                bool directInfo) {
    const std::string made = scratch.File(name + "-qpdf.pdf");
    Qpdf(options + " " + sample + " " + made);
    std::string bytes = test::WithDirectTrailerEntry(test::ReadFileBytes(made), "Encrypt");
    if (directInfo) bytes = test::WithDirectTrailerEntry(bytes, "Info", kDirectInfo);
    return test::WriteFixture(scratch.path(), name + ".pdf", bytes);
  }
  test::ScratchDir scratch;
  std::string sample;
};

// Each method below 256 bits, with and without a user password, with plain
// and compressed streams, in a classic table and in a cross-reference
// stream: the engine unlocks the file, and the saved copy has the same
// security, the same text and the same Info.
TEST_F(DirectTrailerEntriesTest, DirectEncryptFilesUnlockAndSaveEncrypted) {
  const std::string plain = "--object-streams=disable --stream-data=uncompress";
  const std::string flate = "--object-streams=disable";
  const std::string xrefStream = "--object-streams=generate";
  const struct {
    const char* name;
    std::string streams;
    const char* encryption;
    const char* user;
    bool directInfo;
  } cases[] = {
      {"rc4-40-flate", flate, "40", "user", true},
      {"rc4-128-plain", plain, "128 --use-aes=n", "user", false},
      {"rc4-128-xref-stream", xrefStream, "128 --use-aes=n", "user", true},
      {"rc4-128-v4-flate", flate, "128 --use-aes=n --force-V4", "user", false},
      {"aes-128-plain", plain, "128 --use-aes=y", "user", true},
      {"aes-128-flate", flate, "128 --use-aes=y", "user", false},
      {"empty-user-rc4-plain", plain, "128 --use-aes=n", "", true},
      {"empty-user-aes-xref-stream", xrefStream, "128 --use-aes=y", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string user = c.user;
    const std::string path =
        DirectEncryptFile(c.name,
                          c.streams + " --encrypt '" + user + "' owner " + c.encryption + " --",
                          c.directInfo);
    // The fixture is sound: qpdf reads it without a warning.
    const std::string report = Report(path, user);
    ASSERT_EQ(report.rfind("check 0\n", 0), 0u) << report;
    ASSERT_NE(report.find("Hello (world)"), std::string::npos) << report;

    EngineDocument* document = nullptr;
    ASSERT_EQ(RaisedBy(context, [&] { document = DocOpenFile(context, path.c_str()); }), 0u);
    EXPECT_EQ(DocIsEncrypted(document), 1);
    EXPECT_EQ(DocCheckPassword(document, "wrong"), 0);
    // Both checks read the direct dictionary's O and U as they stand.
    EXPECT_EQ(DocCheckPassword(document, "owner"), 2);
    EXPECT_EQ(DocCheckPassword(document, c.user), 1);
    EXPECT_EQ(TitleOf(document), c.directInfo ? "Direct title" : "Sample \xe9t\xe9");
    const std::string saved = scratch.File(std::string(c.name) + "-saved.pdf");
    ASSERT_EQ(RaisedBy(context, [&] { DocSaveToFile(document, saved.c_str()); }), 0u);
    DocFree(document);
    EXPECT_EQ(Report(saved, user), report);
  }
}

// 256-bit AES written directly in the trailer is refused as it is behind a
// reference, not read as an unencrypted file.
TEST_F(DirectTrailerEntriesTest, DirectAes256IsUnsupported) {
  for (const char* streams : {"--object-streams=disable", "--object-streams=generate"}) {
    for (const char* options : {"256", "256 --force-R5"}) {
      SCOPED_TRACE(std::string(streams) + " " + options);
      const std::string path = DirectEncryptFile(
          "aes-256", std::string(streams) + " --encrypt u o " + options + " --", false);
      EXPECT_EQ(RaisedBy(context, [&] { DocOpenFile(context, path.c_str()); }),
                err::kUnsupportedEncrypt);
    }
  }
}

// A trailer Encrypt entry that is no dictionary cannot be taken for an
// unencrypted file.
TEST_F(DirectTrailerEntriesTest, EncryptThatIsNoDictionaryIsRefused) {
  for (const char* encrypt : {"/Encrypt 5", "/Encrypt [5 0 R]", "/Encrypt (Standard)",
                              "/Encrypt 5 0 R", "/Encrypt 9 0 R"}) {
    SCOPED_TRACE(encrypt);
    test::PdfBuild build = test::OnePageDocument("");
    build.objects.push_back({5, "[/Filter /Standard]"});
    build.trailerExtra = std::string(encrypt) + " /ID [<00> <00>]";
    const std::string bytes = test::BuildPdf(build);
    EXPECT_EQ(RaisedBy(context,
                       [&] {
                         DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
                       }),
              err::kInvalidEncrypt);
  }
}

// An unencrypted file's direct Info is the document's Info: read, kept by
// a save (now as an object of its own) and not replaced by the engine's.
TEST_F(DirectTrailerEntriesTest, DirectInfoOfUnencryptedFilesIsKept) {
  const std::string classic = test::WithDirectTrailerEntry(
      test::ReadFileBytes(sample), "Info", "<< /Title (Direct title) /Author <feff0041> >>");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"classic", classic},
      {"xref-stream", test::WithCrossReferenceStream(classic)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = test::WriteFixture(scratch.path(), std::string(c.name) + ".pdf",
                                                c.bytes);
    EngineDocument* document = DocOpenFile(context, path.c_str());
    EXPECT_EQ(TitleOf(document), "Direct title");
    EXPECT_TRUE(CosIsIndirect(document->info));
    const std::string saved = scratch.File(std::string(c.name) + "-saved.pdf");
    DocSaveToFile(document, saved.c_str());
    DocFree(document);
    const std::string report = Report(saved, "");
    EXPECT_EQ(report, Report(path, ""));
    EXPECT_NE(report.find("check 0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Title:           Direct title\nAuthor:          A\n"), std::string::npos)
        << report;
  }
}

}  // namespace
}  // namespace tavex
