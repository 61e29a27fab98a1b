// Values past the engine's everyday limits, integers past 32 bits, reals
// past 64 bits and names past 127 bytes, come back unchanged from every
// writer: qpdf reads the same objects from the saved copy as from the
// source.
#include <cfloat>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

#include "engine/core/document/document.h"
#include "engine/core/document/page_list.h"
#include "engine/core/save/save.h"
#include "engine/core/security/document_security.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::RunCommand;

// 7 + 153 = 160 bytes, past the 127-byte limit the file's own comment names. It is used both as a
// font resource key and in the content stream.
const std::string kLongName = "ABCDEF+" + std::string(153, 'L');  // 160 bytes

// Object 6, which the catalog reaches through /Extra, is left out of the build. Each test adds it,
// either directly or inside object stream 7. The /Edges values sit on both sides of the signed
// 32-bit range and reach 2^32 = 4294967296. /Far is 2^60.
test::PdfBuild LargeValuesDocument() {
  test::PdfBuild build;
  build.objects = {
      {1,
       "<< /Type /Catalog /Pages 2 0 R /Big 9999999999 /Negative -9999999999"
       " /Edges [2147483647 2147483648 -2147483648 -2147483649 4294967296]"
       " /Far 1152921504606846976 /Extra 6 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R"
       " /Resources << /Font << /" + kLongName + " 5 0 R >> >> >>"},
      {4, test::StreamBody("", "BT /" + kLongName + " 24 Tf 20 100 Td (Long names) Tj ET")},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {8, "<< /Producer (Large values) >>"},
  };
  build.trailerExtra = "/Info 8 0 R";
  return build;
}


// The bytes the writer makes of the opened document, which is freed.
std::string SavedAndFreed(EngineDocument* opened, const test::Writer& writer) {
  opened->saveLinearized = writer.linearized;
  DocSetObjectStreams(opened, writer.objectStreams);
  const std::string saved = test::SaveToString(opened);
  DocFree(opened);
  return saved;
}

// Gives each test a scratch directory for the source and saved files that qpdf and pdftotext read.
class SaveLargeValuesTest : public test::DocumentTest {
 protected:
  test::ScratchDir scratch;
};

TEST_F(SaveLargeValuesTest, EveryWriterGivesThemBackUnchanged) {
  const test::PdfBuild build = LargeValuesDocument();
  test::PdfBuild inFile = build;
  // The classic source stores object 6 directly in the file. The object stream source below stores
  // the same text inside object stream 7, using a cross-reference stream.
  inFile.objects.push_back({6, "<< /Count 9999999999 /Wide 8888888888 /" + kLongName + " /Value >>"});
  test::PdfBuild inStream = build;
  const struct {
    const char* name;
    std::string bytes;
  } sources[] = {
      {"classic", test::BuildPdf(inFile)},
      {"object stream",
       test::BuildXrefStreamPdf(inStream,
                                {{7, {{6, "<< /Count 9999999999 /Wide 8888888888 /" + kLongName + " /Value >>"}}}})},
  };
  for (const auto& source : sources) {
    // The source is written to disk because CompareGraphs compares the saved copy against this
    // file.
    const std::string sourcePath =
        test::WriteFixture(scratch.path(), "source.pdf", source.bytes);
    for (const test::Writer& writer : test::kWriters) {
      SCOPED_TRACE(std::string(source.name) + " source, " + writer.name + " writer");
      EngineDocument* opened =
          DocOpenMemory(context, source.bytes.data(), static_cast<uint32_t>(source.bytes.size()));
      // The opened document is handed to SavedAndFreed, which frees it, so each writer opens the
      // source again.
      EXPECT_EQ(DocGetPageCount(opened), 1u);
      const std::string saved = SavedAndFreed(opened, writer);
      const std::string out = test::WriteFixture(scratch.path(), "saved.pdf", saved);
      int status = -1;
      const std::string check = RunCommand("qpdf --check '" + out + "' 2>&1", &status);
      EXPECT_EQ(status, 0) << check;
      EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
      // An empty result from CompareGraphs means qpdf found the same objects in both files.
      EXPECT_EQ(test::CompareGraphs(sourcePath, out), "");
      // The catalog number is read from the trailer's /Root, since the saved copy may number it
      // differently. The command output ends in a newline, which the substr call strips.
      const std::string catalog = RunCommand("qpdf --show-object=trailer '" + out +
                                             "' | grep -o '/Root [0-9]*' | cut -d' ' -f2");
      const std::string shown =
          RunCommand("qpdf --show-object=" + catalog.substr(0, catalog.size() - 1) + " '" + out + "'");
      for (const char* text : {"/Big 9999999999", "/Negative -9999999999",
                               "2147483647 2147483648 -2147483648 -2147483649 4294967296",
                               "/Far 1152921504606846976"}) {
        EXPECT_NE(shown.find(text), std::string::npos) << text << " in " << shown;
      }
      // The text is drawn with the 160-byte font name, so extracting it shows the long name was
      // written and still resolves.
      EXPECT_NE(RunCommand("pdftotext '" + out + "' -").find("Long names"), std::string::npos);
    }
  }
}

// Integers a double cannot hold exactly are refused, never read as another
// number; a Length or a page count past 32 bits is read as the large
// number it is, not as a wrapped one.
TEST_F(SaveLargeValuesTest, NumbersPast32BitsAreReadSafely) {
  test::PdfBuild build = LargeValuesDocument();
  // 9007199254740993 is 2^53 + 1, the smallest positive integer a double cannot hold exactly.
  build.objects[0].body = "<< /Type /Catalog /Pages 2 0 R /Lost 9007199254740993 >>";
  const std::string refused = test::BuildPdf(build);
  EXPECT_EQ(test::RaisedBy(context,
                           [&] {
                             EngineDocument* opened = DocOpenMemory(
                                 context, refused.data(), static_cast<uint32_t>(refused.size()));
                             DocFree(opened);
                           }),
            0x1002au);

  // The page tree's own count past 32 bits (Poppler refuses that file, so
  // only qpdf checks the copy), and a Length past 32 bits.
  build = LargeValuesDocument();
  // /Count claims 9999999999 pages while there is only one kid, and the page count read back must
  // still be 1.
  build.objects[1].body = "<< /Type /Pages /Kids [3 0 R] /Count 9999999999 >>";
  // 4294967301 is 2^32 + 5. Wrapped to 32 bits it would read as 5, which would cut the stream
  // after five bytes.
  build.objects[3].body = "<< /Length 4294967301 >>\nstream\nBT /" + kLongName +
                          " 24 Tf 20 100 Td (Long names) Tj ET\nendstream";
  const std::string large = test::BuildPdf(build);
  EngineDocument* opened =
      DocOpenMemory(context, large.data(), static_cast<uint32_t>(large.size()));
  EXPECT_EQ(DocGetPageCount(opened), 1u);
  const std::string saved = test::SaveToString(opened);
  DocFree(opened);
  const std::string out = test::WriteFixture(scratch.path(), "saved.pdf", saved);
  // grep -c prints the number of WARNING lines, so "0\n" means qpdf printed none.
  EXPECT_EQ(RunCommand("qpdf --check '" + out + "' 2>&1 | grep -c WARNING"), "0\n");
  EXPECT_NE(RunCommand("qpdf --show-object=2 '" + out + "'").find("/Count 9999999999"),
            std::string::npos);
  // Shows object 4 decoded, to check that the content stream survived the oversized Length intact.
  const std::string content = RunCommand("qpdf --show-object=4 --filtered-stream-data '" + out + "'");
  EXPECT_NE(content.find("(Long names) Tj"), std::string::npos) << content;
}

// Reals however large or small come back as reals of the same value, in
// plain objects, object streams and encrypted files, from every writer:
// written without a point, a whole real past 32 bits would be an integer
// to qpdf, and past 64 bits one that neither qpdf nor this engine reads.
TEST_F(SaveLargeValuesTest, RealsStayRealsOfTheSameValue) {
  // 1e19 and 1e20 are past the signed 64-bit range, which tops out near 9.22e18. 5e9 is past 2^32.
  // The FLT_MAX entry spells out every digit of that value.
  const struct {
    const char* text;  // as the source writes it
    double value;
  } reals[] = {
      {"10000000000000000000.0", 1e19},
      {"100000000000000000000.0", 1e20},
      {"340000000000000000000000000000000000000.0", 3.4e38},
      {"-340000000000000000000000000000000000000.0", -3.4e38},
      {"340282346638528859811704183484516925440.0", FLT_MAX},
      {"0.000000000000000000000000000001", 1e-30},
      {"5000000000.0", 5e9},
  };
  std::string items;
  for (const auto& real : reals) items += std::string(" ") + real.text;
  const test::PdfObject holder{6, "<< /Reals [" + items + " ] >>"};
  test::PdfBuild classic = LargeValuesDocument();
  classic.objects.push_back(holder);
  // The plain file is written to disk so qpdf can make an AES-128 copy of it with user password
  // "u" and owner password "o".
  const std::string plainPath =
      test::WriteFixture(scratch.path(), "plain.pdf", test::BuildPdf(classic));
  const std::string lockedPath = scratch.File("locked.pdf");
  RunCommand("qpdf --encrypt u o 128 --use-aes=y -- '" + plainPath + "' '" + lockedPath + "'");
  const struct {
    const char* name;
    std::string bytes;
    std::string password;
  } sources[] = {
      {"classic", test::BuildPdf(classic), ""},
      {"object stream", test::BuildXrefStreamPdf(LargeValuesDocument(), {{7, {holder}}}), ""},
      {"encrypted", test::ReadFileBytes(lockedPath), "u"},
  };
  for (const auto& source : sources) {
    ASSERT_FALSE(source.bytes.empty());
    // The prefix carries the password to every qpdf call on an encrypted source, so qpdf can read
    // the saved copy.
    const std::string qpdf =
        "qpdf " + (source.password.empty() ? "" : "--password=" + source.password + " ");
    for (const test::Writer& writer : test::kWriters) {
      SCOPED_TRACE(std::string(source.name) + " source, " + writer.name + " writer");
      EngineDocument* opened =
          DocOpenMemory(context, source.bytes.data(), static_cast<uint32_t>(source.bytes.size()));
      if (!source.password.empty()) {
        EXPECT_NE(DocCheckPassword(opened, source.password.c_str()), 0);
      }
      const std::string saved = SavedAndFreed(opened, writer);
      const std::string out = test::WriteFixture(scratch.path(), "saved.pdf", saved);
      int status = -1;
      const std::string check = RunCommand(qpdf + "--check '" + out + "' 2>&1", &status);
      EXPECT_EQ(status, 0) << check;
      EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;

      std::smatch match;
      const std::string trailer = RunCommand(qpdf + "--show-object=trailer '" + out + "'");
      // The path runs trailer, then /Root, then the catalog's /Extra, then the holder's /Reals,
      // because object numbers can change on save.
      ASSERT_TRUE(std::regex_search(trailer, match, std::regex("/Root (\\d+) 0 R")));
      const std::string catalog = RunCommand(qpdf + "--show-object=" + match[1].str() + " '" + out + "'");
      ASSERT_TRUE(std::regex_search(catalog, match, std::regex("/Extra (\\d+) 0 R"))) << catalog;
      const std::string shown =
          RunCommand(qpdf + "--show-object=" + match[1].str() + " '" + out + "' 2>&1");
      ASSERT_TRUE(std::regex_search(shown, match, std::regex("/Reals \\[([^\\]]*)\\]"))) << shown;
      // The written reals are split on whitespace and must come out in the same order and number
      // as the source wrote them.
      std::istringstream written(match[1].str());
      for (const auto& real : reals) {
        std::string text;
        ASSERT_TRUE(written >> text) << shown;
        // A decimal point is required, so qpdf reads the value as a real. strtod must then give
        // back exactly the source's double.
        EXPECT_NE(text.find('.'), std::string::npos) << text;
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), real.value) << text;
      }

      // The engine parses every object of the copy too.
      EngineDocument* copy = nullptr;
      // copy stays null if the open raises, and the null check below skips the parse in that case.
      EXPECT_EQ(RaisedBy(context,
                         [&] {
                           copy = DocOpenMemory(context, saved.data(),
                                                static_cast<uint32_t>(saved.size()));
                           if (!source.password.empty()) {
                             DocCheckPassword(copy, source.password.c_str());
                           }
                         }),
                0u);
      if (copy) {
        // Parses every object of the saved copy, including any inside object streams the writer
        // made.
        EXPECT_EQ(RaisedBy(context, [&] { DocParseAllObjects(copy); }), 0u);
        DocFree(copy);
      }
    }
  }
}

}  // namespace
}  // namespace tavex
