// What a save keeps: every value of the source under its new number, through
// every writer, plain and with new security.
#include <string>

#include "engine/core/document/document.h"
#include "engine/core/security/document_security.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::RunCommand;

// A Type 3 font whose one glyph is a square: a FontMatrix cut to four
// decimals draws it visibly smaller.
constexpr char kGlyph[] = "143.5 0 0 0 143.5 143.5 d1 0 0 143.5 143.5 re f";

test::PdfBuild ValuesDocument() {
  test::PdfBuild build;
  build.objects = {
      // The catalog reaches Info too, a free entry (7) and a number past
      // the table (40).
      {1, "<< /Type /Catalog /Pages 2 0 R /Meta 5 0 R /Gone 7 0 R /Missing 40 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R"
          " /Resources << /Font << /T3 9 0 R >> >>"
          " /Numbers [37.38 0.00697 0.00048828 -123456.789 1.5 0.1 100000.125 3.0]"
          " /Plus +5 /PlusReal +.5 /Minus -.25 >>"},
      // Unreachable, and numbered below Info: compaction moves Info down.
      {4, "<< /Unreachable true >>"},
      {5, "<< /Title 8 0 R /Producer (values) >>"},
      {6, test::StreamBody("", "BT /T3 100 Tf 20 20 Td (a) Tj ET")},
      {8, "(Hello)"},
      {9, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 143.5 143.5]"
          " /FontMatrix [0.00697 0 0 0.00697 0 0] /CharProcs << /a 10 0 R >>"
          " /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97"
          " /Widths [143.5] /Resources << >> >>"},
      {10, test::StreamBody("", kGlyph)},
  };
  build.trailerExtra = "/Info 5 0 R";
  return build;
}

class SaveValuesTest : public test::EngineTest {
 protected:
  std::string Render(const std::string& path, const std::string& password) {
    const std::string pass = password.empty() ? "" : " -upw '" + password + "'";
    const std::string prefix = path + ".page";
    RunCommand("pdftoppm -r 72 -png -singlefile" + pass + " '" + path + "' '" + prefix + "'");
    return test::ReadFileBytes(prefix + ".png");
  }
  test::ScratchDir scratch;
};

TEST_F(SaveValuesTest, EveryWriterKeepsEveryValueUnderItsNewNumber) {
  const std::string bytes = test::BuildPdf(ValuesDocument());
  const std::string source = test::WriteFixture(scratch.path(), "source.pdf", bytes);
  const std::string sourcePage = Render(source, "");
  ASSERT_FALSE(sourcePage.empty());
  const struct {
    const char* name;
    uint8_t linearized;
    uint8_t objectStreams;
    uint8_t compact;
  } writers[] = {
      {"classic", 0, 0, 1},
      {"classic without compaction", 0, 0, 0},
      {"object streams", 0, 1, 1},
      {"linearized", 1, 0, 1},
  };
  for (const auto& writer : writers) {
    for (const bool secure : {false, true}) {
      SCOPED_TRACE(std::string(writer.name) + (secure ? " with new security" : ""));
      EngineDocument* document =
          DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
      DocSetLinearized(document, writer.linearized);
      DocSetObjectStreams(document, writer.objectStreams);
      DocSetCompactOnSave(document, writer.compact);
      if (secure) DocSetSecurity(document, -1, 1, "u", "o");
      const std::string first = test::SaveToString(document);
      // New security draws new keys and vectors at every save.
      if (!secure) {
        EXPECT_EQ(test::WithoutFileId(first), test::WithoutFileId(test::SaveToString(document)));
      }
      DocFree(document);
      EXPECT_EQ(first.find("2147483647"), std::string::npos);
      const std::string output = test::WriteFixture(scratch.path(), "output.pdf", first);
      const std::string password = secure ? "u" : "";
      int status = -1;
      const std::string check = RunCommand("qpdf --check --password=" + password + " '" +
                                           output + "' 2>&1", &status);
      EXPECT_EQ(status, 0) << check;
      EXPECT_EQ(test::CompareGraphs(source, output, password), "");
      EXPECT_EQ(Render(output, password), sourcePage);
    }
  }
}

}  // namespace
}  // namespace tavex
