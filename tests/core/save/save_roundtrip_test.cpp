// Files written by the engine checked with tools no one here wrote: qpdf
// reads them without warnings, and Poppler draws the same pages.
#include <sys/stat.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/document/page_list.h"
#include "engine/core/security/document_security.h"
#include "engine/core/save/save.h"
#include "support/dangling_files.h"
#include "support/document_fixture.h"
#include "support/page_render.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"
#include "support/save_support.h"
#include "support/security_oracle.h"
#include "support/unusual_streams.h"

namespace tavex {
namespace {

using test::RunCommand;

struct Fixture {
  std::string path;
  std::string password;
  enum Output { kClassic, kObjectStreams, kLinearized } output;  // what the tool writes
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

  // The source opened and saved, not linearized, with or without object
  // streams; empty when the engine raises (a test failure).
  std::string OpenAndSave(const std::string& source, bool objectStreams = false) {
    std::string saved;
    const ErrorCode code = test::RaisedBy(context, [&] {
      EngineDocument* opened =
          DocOpenMemory(context, source.data(), static_cast<uint32_t>(source.size()));
      opened->saveLinearized = 0;
      DocSetObjectStreams(opened, objectStreams ? 1 : 0);
      saved = test::SaveToString(opened);
      DocFree(opened);
    });
    EXPECT_EQ(code, 0) << std::hex << code;
    return saved;
  }

  // The warnings of qpdf's check of a file, one line each without the
  // file's name and the offset, which differ between a file and its copy;
  // the check's exit status through status.
  std::string CheckWarnings(const std::string& path, int* status) {
    static const std::regex warning("^WARNING: .*?\\): (.*)$");
    std::istringstream lines(Qpdf("--check", path, "", status));
    std::string warnings;
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
      if (std::regex_match(line, match, warning)) warnings += match[1].str() + "\n";
    }
    return warnings;
  }

  // A saved one-page file opens again in the engine and passes qpdf's
  // check without a warning.
  void ExpectReadsBack(const std::string& saved) {
    EngineDocument* again =
        DocOpenMemory(context, saved.data(), static_cast<uint32_t>(saved.size()));
    EXPECT_EQ(DocGetPageCount(again), 1u);
    DocFree(again);
    const std::string path = test::WriteFixture(scratch.path(), "saved.pdf", saved);
    int status = -1;
    const std::string check = Qpdf("--check", path, "", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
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

  // The objects of a file as qpdf decodes them, stream data included,
  // without what changes from one save to the next: the file identifier of a
  // file without security, and the offsets in the linearization dictionary,
  // the trailer and the hint stream (an AES-encrypted string has a new
  // initialization vector at every save, so its written length varies).
  std::string Structure(const std::string& path, const std::string& password) {
    static const std::regex changing(
        "\"b:[0-9a-f]{32}\""
        "|(\"/(E|L|T|Prev)\": )\\d+"
        "|(\"/H\": \\[\\s*)\\d+,\\s*\\d+"
        "|(\"data\": )\"[^\"]*\"(,\\s*\"dict\": \\{\\s*\"/S\")");
    return std::regex_replace(
        Qpdf("--json=2 --json-key=qpdf --json-stream-data=inline", path, password), changing,
        "$1$3$4x$5");
  }

  void ExpectSameDocument(const Fixture& source, const std::string& output) {
    const bool linearized = source.output == Fixture::kLinearized;
    int status = -1;
    const std::string check = Qpdf("--check", output, source.password, &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    if (linearized) {
      const std::string report = Qpdf("--check-linearization", output, source.password, &status);
      EXPECT_EQ(status, 0) << report;
      EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
      EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
      const std::string pass = source.password.empty() ? "" : " -upw '" + source.password + "'";
      EXPECT_NE(RunCommand("pdfinfo" + pass + " '" + output + "'").find("Optimized:       yes"),
                std::string::npos);
    }
    EXPECT_EQ(Qpdf("--show-npages", output, source.password),
              Qpdf("--show-npages", source.path, source.password));
    EXPECT_EQ(test::CompareGraphs(source.path, output, source.password), "");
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
    EXPECT_EQ(xref.find(": compressed") != std::string::npos,
              source.output == Fixture::kObjectStreams);
  }

  test::ScratchDir scratch;
};

TEST_F(SaveRoundTripTest, ToolSavesEveryKindOfFileAsTheSameDocument) {
  struct stat info;
  if (stat(Tool().c_str(), &info) != 0) GTEST_SKIP() << "pdf-roundtrip is not built";
  const std::string in = scratch.File("in");
  const std::string out = scratch.File("out");
  const std::string again = scratch.File("again");
  for (const std::string& folder : {in, out, again}) mkdir(folder.c_str(), 0700);

  // A linearized source goes to the linearized writer; one whose first
  // object is a stream (an object stream, or Ghostscript's first content
  // stream) does not; those read through a cross-reference stream keep
  // object streams.
  const std::set<std::string> linearized = {"qpdf-linearized", "qpdf-linearized-objstm"};
  const std::set<std::string> objectStreams = {"qpdf-objstm", "hand-hybrid"};
  std::vector<Fixture> fixtures;
  for (const test::RealFile& file : test::MakeRealFiles(in)) {
    fixtures.push_back({file.path, "",
                        linearized.count(file.name)      ? Fixture::kLinearized
                        : objectStreams.count(file.name) ? Fixture::kObjectStreams
                                                         : Fixture::kClassic});
  }
  const std::string classic = test::ReadFileBytes(in + "/qpdf-classic.pdf");
  fixtures.push_back({test::WriteFixture(in, "xrefstm-hand.pdf",
                                         test::WithCrossReferenceStream(test::SampleDocument())),
                      "", Fixture::kObjectStreams});
  fixtures.push_back({test::WriteFixture(in, "xrefstm-qpdf.pdf",
                                         test::WithCrossReferenceStream(classic)),
                      "", Fixture::kObjectStreams});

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
    fixtures.push_back({path, e.user, Fixture::kClassic, true});
  }
  fixtures.push_back(
      {test::WriteFixture(in, "xrefstm-r4-aes.pdf",
                          test::WithCrossReferenceStream(test::ReadFileBytes(in + "/r4-aes.pdf"))),
       "u", Fixture::kObjectStreams, true});

  // Linearized encrypted sources, with tables and with object streams, go
  // to the linearized writer and keep their security.
  for (const auto& e : {encryptions[0], encryptions[1], encryptions[3]}) {
    for (const char* layout : {"disable", "generate"}) {
      const std::string path = in + "/" + e.name + "-linearized-" + layout + ".pdf";
      RunCommand(std::string("qpdf --allow-weak-crypto --linearize --object-streams=") + layout +
                 " --encrypt '" + e.user + "' owner " + e.options + " -- '" + in +
                 "/qpdf-classic.pdf' '" + path + "'");
      fixtures.push_back({path, e.user, Fixture::kLinearized, true});
    }
  }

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
    if (fixture.output != Fixture::kLinearized) continue;
    // Saving the output again gives the same objects under the same numbers.
    RunCommand(Tool() + " --password '" + fixture.password + "' '" + again + "' '" + output + "'");
    const std::string twice = again + fixture.path.substr(fixture.path.rfind('/'));
    const std::string structure = Structure(output, fixture.password);
    EXPECT_NE(structure.find("/Linearized"), std::string::npos);
    EXPECT_EQ(Structure(twice, fixture.password), structure);
  }
}

// A password that does not open the file is reported as such, and nothing
// is written.
TEST_F(SaveRoundTripTest, ToolReportsAWrongPassword) {
  struct stat info;
  if (stat(Tool().c_str(), &info) != 0) GTEST_SKIP() << "pdf-roundtrip is not built";
  const std::string plain = test::WriteFixture(scratch.path(), "plain.pdf", test::SampleDocument());
  const std::string locked = scratch.File("locked.pdf");
  RunCommand("qpdf --encrypt u o 128 --use-aes=y -- '" + plain + "' '" + locked + "'");
  const std::string out = scratch.File("out");
  mkdir(out.c_str(), 0700);
  int status = -1;
  const std::string report =
      RunCommand(Tool() + " --password wrong '" + out + "' '" + locked + "'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(report, "ERROR " + locked + ": the password does not open the file\n");
  EXPECT_EQ(stat((out + "/locked.pdf").c_str(), &info), -1);
}

// The password is typed text in UTF-8; files whose passwords qpdf kept in
// PDFDocEncoding open with it, and each copy keeps the source's key.
TEST_F(SaveRoundTripTest, ToolTakesTypedPasswords) {
  struct stat info;
  if (stat(Tool().c_str(), &info) != 0) GTEST_SKIP() << "pdf-roundtrip is not built";
  const std::string user = "h\xC3\xB4tel";  // "hôtel"
  const std::string plain = test::WriteFixture(scratch.path(), "plain.pdf", test::SampleDocument());
  const std::string out = scratch.File("out");
  mkdir(out.c_str(), 0700);
  const struct {
    const char* name;
    const char* keyOptions;
  } cases[] = {{"rc4-40", "40"}, {"rc4-128", "128 --use-aes=n"}, {"aes-128", "128 --use-aes=y"}};
  std::string command = Tool() + " --password '" + user + "' '" + out + "'";
  std::string expected;
  for (const auto& c : cases) {
    const std::string source = scratch.File(std::string(c.name) + ".pdf");
    RunCommand("qpdf --allow-weak-crypto --encrypt '" + user + "' owner " + c.keyOptions +
               " -- '" + plain + "' '" + source + "'");
    command += " '" + source + "'";
    expected += "OK " + source + "\n";
  }
  const std::string report =
      std::regex_replace(RunCommand(command), std::regex(" [0-9.]+\n"), "\n");
  EXPECT_EQ(report, expected);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = scratch.File(std::string(c.name) + ".pdf");
    const std::string copy = out + "/" + c.name + ".pdf";
    const std::string encryption = test::QpdfEncryption(source, user);
    EXPECT_NE(encryption.find("key="), std::string::npos) << encryption;
    EXPECT_EQ(test::QpdfEncryption(copy, user), encryption);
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

// A dictionary value that is no object (a bare keyword, also after a NUL
// byte) is read as null: the saved file has a value for every key,
// opens again in the engine and passes qpdf's check without a warning.
TEST_F(SaveRoundTripTest, BareKeywordValuesAreNotWrittenBack) {
  const std::string values[] = {"?Bar", "R", "stream", "endobj", std::string("\0?Bar", 5)};
  for (const std::string& bad : values) {
    SCOPED_TRACE(bad);
    test::PdfBuild build = test::OnePageDocument("0 0 m 10 10 l S");
    build.objects[2].body = "<< /Type /Page /Parent 2 0 R /Foo " + bad +
                            " /Rotate 90 /MediaBox [0 0 200 200] /Contents 4 0 R >>";
    const std::string saved = OpenAndSave(test::BuildPdf(build));
    EXPECT_EQ(saved.find("/Foo/"), std::string::npos);
    EXPECT_NE(saved.find("/Rotate 90"), std::string::npos);
    ExpectReadsBack(saved);
  }
}

// An indirect object whose value is no object (nothing before endobj, a
// bare keyword, a stray closing delimiter) is read as null, whether it
// stands in the file or in an object stream: the saved file gives it a
// value, opens again and passes qpdf's check without a warning.
TEST_F(SaveRoundTripTest, ObjectsWithoutAValueAreWrittenAsNull) {
  const std::string bodies[] = {"", "?Bar", "]", ">>", "R", std::string("\0<< /A 1 >>", 12)};
  for (const std::string& body : bodies) {
    for (const bool inObjectStream : {false, true}) {
      // An object stream's data ending where a value belongs is refused
      // as a whole, as the end of any object's data is.
      if (inObjectStream && body.empty()) continue;
      SCOPED_TRACE((inObjectStream ? "in an object stream: " : "in the file: ") + body);
      test::PdfBuild build = test::OnePageDocument("0 0 m 10 10 l S");
      build.objects[0].body = "<< /Type /Catalog /Pages 2 0 R /Extra 5 0 R >>";
      std::string source;
      if (inObjectStream) {
        source = test::BuildXrefStreamPdf(build, {{6, {{5, body}}}});
      } else {
        build.objects.push_back({5, body});
        source = test::BuildPdf(build);
      }
      for (const bool objectStreams : {false, true}) {
        ExpectReadsBack(OpenAndSave(source, objectStreams));
      }
    }
  }
}

// Streams other readers read though they are unusual (no bytes under a
// decoding filter, a wrong or missing Flate checksum, an empty font
// program) are saved by each writer as they came: qpdf's check of the copy
// says what it says of the source, and Poppler and MuPDF show the same pages
// and Poppler the same text. qpdf reads Flate data without its checksum
// whole too, but its check warns that the data may end early; of the
// others it says nothing.
TEST_F(SaveRoundTripTest, UnusualStreamsAreSavedByEveryWriter) {
  const std::vector<test::StreamCase> cases = test::ReadableUnusualStreams();
  const std::string source =
      test::WriteFixture(scratch.path(), "source.pdf", test::BuildPdf(test::PagesDocument(cases)));
  const auto text = [](const std::string& path) {
    return RunCommand("pdftotext -q '" + path + "' - 2>/dev/null");
  };
  ASSERT_NE(text(source).find("Hi"), std::string::npos);
  std::string missingChecksums;
  for (const test::StreamCase& c : cases) {
    if (c.name.rfind("no checksum", 0) == 0) {
      missingChecksums += "input stream is complete but output may still be valid\n";
    }
  }
  int sourceStatus = -1;
  const std::string sourceWarnings = CheckWarnings(source, &sourceStatus);
  ASSERT_EQ(sourceWarnings, missingChecksums);
  std::vector<std::vector<std::string>> pages;
  for (test::Reader reader : test::kReaders) {
    pages.push_back(test::RenderPagesPpm(source, reader, 20));
    ASSERT_EQ(pages.back().size(), cases.size());
  }
  const struct {
    const char* name;
    bool objectStreams;
    bool linearized;
  } writers[] = {{"classic", false, false}, {"object streams", true, false},
                 {"linearized", false, true}};
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    const std::string saved = scratch.File(std::string(writer.name) + ".pdf");
    const ErrorCode code = test::RaisedBy(context, [&] {
      EngineDocument* opened = DocOpenFile(context, source.c_str());
      opened->saveLinearized = writer.linearized ? 1 : 0;
      DocSetObjectStreams(opened, writer.objectStreams ? 1 : 0);
      DocSaveToFile(opened, saved.c_str());
      DocFree(opened);
    });
    ASSERT_EQ(code, 0u) << std::hex << code;
    int status = -1;
    EXPECT_EQ(CheckWarnings(saved, &status), sourceWarnings);
    EXPECT_EQ(status, sourceStatus);
    EXPECT_EQ(text(saved), text(source));
    for (size_t reader = 0; reader < pages.size(); ++reader) {
      EXPECT_TRUE(test::RenderPagesPpm(saved, test::kReaders[reader], 20) == pages[reader])
          << test::ReaderName(test::kReaders[reader]);
    }
  }
}

// A file referencing a stream typed as an object stream that holds nothing
// keeps that stream through every writer: qpdf checks the copy without a
// warning and finds the same objects, Poppler the same text, and the engine
// parses every object of the copy.
TEST_F(SaveRoundTripTest, ObjectStreamsHoldingNothingAreSavedByEveryWriter) {
  const auto text = [](const std::string& path) {
    return RunCommand("pdftotext -q '" + path + "' - 2>/dev/null");
  };
  for (const test::UnusualFile& file : test::EmptyObjectStreamFiles()) {
    SCOPED_TRACE(file.name);
    const std::string source = test::WriteFixture(scratch.path(), "source.pdf", file.bytes);
    for (const test::Writer& writer : test::kWriters) {
      SCOPED_TRACE(writer.name);
      std::string saved;
      const ErrorCode code = test::RaisedBy(context, [&] {
        EngineDocument* opened =
            DocOpenMemory(context, file.bytes.data(), static_cast<uint32_t>(file.bytes.size()));
        DocSetLinearized(opened, writer.linearized);
        DocSetObjectStreams(opened, writer.objectStreams);
        saved = test::SaveToString(opened);
        DocFree(opened);
      });
      ASSERT_EQ(code, 0u) << std::hex << code;
      const std::string copy = test::WriteFixture(scratch.path(), "copy.pdf", saved);
      int status = -1;
      const std::string check = Qpdf("--check", copy, "", &status);
      EXPECT_EQ(status, 0) << check;
      EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
      EXPECT_EQ(test::CompareGraphs(source, copy), "");
      EXPECT_EQ(test::ValuesAt(copy, {file.streamAt + " /Type", file.streamAt + " /N"}),
                "name\nnumber\n");
      EXPECT_EQ(text(copy), text(source));
      EngineDocument* again =
          DocOpenMemory(context, saved.data(), static_cast<uint32_t>(saved.size()));
      EXPECT_EQ(test::RaisedBy(context, [&] { DocParseAllObjects(again); }), 0u);
      DocFree(again);
    }
  }
}

}  // namespace
}  // namespace tavex
