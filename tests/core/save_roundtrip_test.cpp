// Files written by the engine checked with tools no one here wrote: qpdf
// reads them without warnings, and Poppler draws the same pages.
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/core/document_security.h"
#include "engine/core/save.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::RunCommand;

struct Fixture {
  std::string path;
  std::string password;
  enum Streams { kNone, kSome, kEither } objectStreams;  // in its output
  bool encrypted = false;
};

class SaveRoundTripTest : public test::DocumentTest {
 protected:
  std::string Tool() const { return std::string(VANTREL_BUILD_DIR) + "/bench/pdf-roundtrip"; }

  std::string Qpdf(const std::string& options, const std::string& path,
                   const std::string& password, int* status = nullptr) {
    const std::string pass = password.empty() ? "" : " --password='" + password + "'";
    return RunCommand("qpdf" + pass + " " + options + " '" + path + "' 2>&1", status);
  }

  // Page images at 20 dpi, one PNG per page.
  std::vector<std::string> Pages(const std::string& path, const std::string& password,
                                 const std::string& prefix) {
    const std::string pass = password.empty() ? "" : " -upw '" + password + "'";
    RunCommand("pdftoppm -r 20 -png" + pass + " '" + path + "' '" + prefix + "'");
    std::vector<std::string> pages;
    for (int page = 1;; ++page) {
      const std::string bytes =
          test::ReadFileBytes(prefix + "-" + std::to_string(page) + ".png");
      if (bytes.empty()) break;
      pages.push_back(bytes);
    }
    return pages;
  }

  void ExpectSameDocument(const Fixture& source, const std::string& output) {
    int status = -1;
    const std::string check = Qpdf("--check", output, source.password, &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    EXPECT_EQ(Qpdf("--show-npages", output, source.password),
              Qpdf("--show-npages", source.path, source.password));
    // Poppler cannot read every source (hybrid files), so the source is drawn
    // as qpdf rewrites it.
    const std::string plain = output + ".plain.pdf";
    Qpdf("--object-streams=disable", source.path + "' '" + plain, source.password);
    const std::vector<std::string> before = Pages(plain, source.password, output + ".a");
    EXPECT_FALSE(before.empty());
    EXPECT_TRUE(before == Pages(output, source.password, output + ".b"));
    if (source.encrypted) {
      const std::string encryption = Qpdf("--show-encryption", output, source.password);
      EXPECT_NE(encryption.find("R = "), std::string::npos) << encryption;
      EXPECT_EQ(encryption, Qpdf("--show-encryption", source.path, source.password));
    }
    const std::string xref = Qpdf("--show-xref", output, source.password);
    if (source.objectStreams != Fixture::kEither) {
      EXPECT_EQ(xref.find(": compressed") != std::string::npos,
                source.objectStreams == Fixture::kSome);
    }
  }

  test::ScratchDir scratch;
};

TEST_F(SaveRoundTripTest, ToolSavesEveryKindOfFileAsTheSameDocument) {
  struct stat info;
  if (stat(Tool().c_str(), &info) != 0) GTEST_SKIP() << "pdf-roundtrip is not built";
  const std::string in = scratch.File("in");
  const std::string out = scratch.File("out");
  mkdir(in.c_str(), 0700);
  mkdir(out.c_str(), 0700);

  std::vector<Fixture> fixtures;
  for (const test::RealFile& file : test::MakeRealFiles(in)) {
    const bool streams = file.name.find("objstm") != std::string::npos ||
                         file.name == "hand-hybrid";
    // Files read through a cross-reference stream keep object streams; a
    // linearized one goes to the linearized writer.
    const bool linearized = file.name.find("linearized") != std::string::npos ||
                            file.name == "gs-pdfwrite";
    fixtures.push_back({file.path, "",
                        linearized ? Fixture::kEither
                        : streams  ? Fixture::kSome
                                   : Fixture::kNone});
  }
  const std::string classic = test::ReadFileBytes(in + "/qpdf-classic.pdf");
  fixtures.push_back({test::WriteFixture(in, "xrefstm-hand.pdf",
                                         test::WithCrossReferenceStream(test::SampleDocument())),
                      "", Fixture::kSome});
  fixtures.push_back({test::WriteFixture(in, "xrefstm-qpdf.pdf",
                                         test::WithCrossReferenceStream(classic)),
                      "", Fixture::kSome});

  // Encrypted sources of every revision, with and without a user password;
  // each keeps its own security and permissions.
  const struct {
    const char* name;
    const char* user;
    const char* options;
  } encryptions[] = {
      {"r2-rc4", "u", "40 --print=n"},
      {"r3-rc4", "u", "128 --use-aes=n --modify=none"},
      {"r4-rc4", "u", "128 --use-aes=n --force-V4 --extract=n"},
      {"r4-aes", "u", "128 --use-aes=y --annotate=n"},
      {"r4-aes-empty", "", "128 --use-aes=y --print=low"},
      {"r3-rc4-empty", "", "128 --use-aes=n"},
  };
  for (const auto& e : encryptions) {
    const std::string path = in + "/" + e.name + ".pdf";
    RunCommand(std::string("qpdf --allow-weak-crypto --encrypt '") + e.user + "' owner " +
               e.options + " -- '" + in + "/qpdf-classic.pdf' '" + path + "'");
    fixtures.push_back({path, e.user, Fixture::kNone, true});
  }
  fixtures.push_back(
      {test::WriteFixture(in, "xrefstm-r4-aes.pdf",
                          test::WithCrossReferenceStream(test::ReadFileBytes(in + "/r4-aes.pdf"))),
       "u", Fixture::kSome, true});

  // One run of the tool per password.
  std::string report;
  for (const std::string password : {"", "u"}) {
    std::string command = Tool() + " --password '" + password + "' '" + out + "'";
    for (const Fixture& fixture : fixtures) {
      if (fixture.password == password) command += " '" + fixture.path + "'";
    }
    int status = -1;
    report += RunCommand(command, &status);
    EXPECT_EQ(status, 0);
  }
  std::istringstream lines(report);
  std::vector<Fixture> ordered;
  for (const std::string password : {"", "u"}) {
    for (const Fixture& fixture : fixtures) {
      if (fixture.password == password) ordered.push_back(fixture);
    }
  }
  for (const Fixture& fixture : ordered) {
    SCOPED_TRACE(fixture.path);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("OK " + fixture.path + " ", 0), 0u) << line;
    const std::string output = out + fixture.path.substr(fixture.path.rfind('/'));
    ExpectSameDocument(fixture, output);
  }
}

TEST_F(SaveRoundTripTest, NewDocumentWithObjectStreams) {
  DocSetObjectStreams(document, 1);
  document->saveLinearized = 0;
  const std::string path = scratch.File("new.pdf");
  DocSaveToFile(document, path.c_str());
  int status = -1;
  const std::string check = Qpdf("--check", path, "", &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  EXPECT_NE(check.find("PDF Version: 1.5"), std::string::npos) << check;
  EXPECT_NE(Qpdf("--show-xref", path, "").find(": compressed"), std::string::npos);
}

// New security is used for the save only: the document keeps no key, no
// Encrypt object and no identifier of it.
TEST_F(SaveRoundTripTest, NewSecurityIsWrittenAndLeavesTheDocumentAsItWas) {
  document->saveLinearized = 0;
  const uint32_t count = document->xrefCount;
  const struct {
    int32_t keyMode;
    uint8_t objectStreams;
    const char* revision;
  } cases[] = {{0, 0, "R = 2"}, {1, 0, "R = 3"}, {1, 1, "R = 3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.revision + std::string(c.objectStreams ? " objstm" : ""));
    DocSetSecurity(document, 1, c.keyMode, "u", "o");
    DocSetObjectStreams(document, c.objectStreams);
    const std::string path = scratch.File("secure.pdf");
    DocSaveToFile(document, path.c_str());
    int status = -1;
    const std::string check = Qpdf("--check", path, "u", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    EXPECT_NE(Qpdf("--show-encryption", path, "u").find(c.revision), std::string::npos);
    EXPECT_EQ(document->xrefCount, count);
    EXPECT_EQ(document->security.fileId, CosGetNull(document));
    EXPECT_EQ(document->security.setUpForSave, 0);
  }
}

}  // namespace
}  // namespace tavex
