#include "engine/content/canvas/content_balance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/canvas/page_canvas.h"
#include "engine/core/document/pages.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

struct BalanceCase {
  const char* label;
  std::string content;
  uint32_t unmatchedRestores;
  uint32_t openSaves;
};

// Only "q" and "Q" that a reader runs count; the rest are operands,
// comments or image data.
TEST(ContentBalanceTest, CountsWhatAReaderRuns) {
  const std::vector<BalanceCase> cases = {
      {"empty", "", 0, 0},
      {"balanced", "q 0 g Q", 0, 0},
      {"one restore too many", "0 g Q", 1, 0},
      {"three too many", "q\n0 g\nQ\nQ\nQ\nQ", 3, 0},
      {"one left open", "q q 0 g Q", 0, 1},
      {"restore before save", "Q q", 1, 1},
      {"white space of every kind", std::string("\0Q\tq\fq\rQ\nq ", 11), 1, 2},
      {"operators run together with delimiters", "q[1]0 d Q/Span BMC q(x)Tj", 0, 1},
      {"one word, no operator", "qQ Qq q1", 0, 0},
      {"string", "q (Q) Tj", 0, 1},
      {"string with escapes and nested parentheses", "(a\\) Q (b) q) Tj Q", 1, 0},
      {"string open to the end", "q (Q", 0, 1},
      {"hex string", "<51> Tj q", 0, 1},
      {"comment to a line feed", "% Q Q\nq", 0, 1},
      {"comment to a carriage return", "%q\rQ", 1, 0},
      {"names", "/Q BMC EMC /q BMC EMC", 0, 0},
      {"array", "[(Q) Q q] TJ", 0, 0},
      {"dictionary", "/Span << /Q 1 /a [q] /b << /c Q >> >> BDC EMC", 0, 0},
      {"stray closing bracket", "] >> q", 0, 1},
      {"operators right after delimiters", "<<>>q [1]Q (x)q <51>Q", 0, 0},
      {"a comment sign in a string, a parenthesis in a comment", "(%) Q % ( Q\nQ", 2, 0},
      {"name and word endings", "/q /AQ /BI 1q Qx q", 0, 1},
      {"inline image operator inside a word", "xBI q ABI Q", 0, 0},
      {"inline image found by its end mark", "BI /W 3 /H 1 /BPC 8 /CS /G ID Q q\nEI Q", 1, 0},
      // Four bytes "EI Q" of data: its size from the dictionary skips them.
      {"inline image data holding EI", "BI /W 4 /H 1 /BPC 8 /CS /G ID EI Q\nEI", 0, 0},
      {"inline image in long names", "BI /Width 4 /Height 1 /BitsPerComponent 8 "
                                     "/ColorSpace /DeviceGray ID EI Q EI q",
       0, 1},
      {"inline mask", "BI /IM true /W 16 /H 1 ID Qq\nEI q", 0, 1},
      {"indexed inline image", "BI /W 2 /H 1 /BPC 8 /CS [/I /RGB 1 <000000FFFFFF>] ID Q\x01\nEI",
       0, 0},
      {"filtered inline image", "BI /W 4 /H 1 /BPC 8 /CS /G /F /AHx ID 51 71>\nEI Q", 1, 0},
      {"colour space from the resources", "BI /W 1 /H 1 /BPC 8 /CS /Cs0 ID q EI Q", 1, 0},
      {"size that does not fit: the end mark decides", "BI /W 90 /H 1 /BPC 8 /CS /G ID Q EI q",
       0, 1},
      {"inline image open to the end", "BI /W 1 /H 1 ID Q", 0, 0},
      {"dictionary open to the end", "BI /W", 0, 0},
  };
  for (const BalanceCase& test : cases) {
    SCOPED_TRACE(test.label);
    const ContentBalance balance =
        ContentGetBalance(reinterpret_cast<const uint8_t*>(test.content.data()),
                          static_cast<uint32_t>(test.content.size()));
    EXPECT_EQ(balance.unmatchedRestores, test.unmatchedRestores);
    EXPECT_EQ(balance.openSaves, test.openSaves);
  }
}

class ContentWrapTest : public test::DocumentTest {
 protected:
  std::string source;  // the opened document's bytes, which it borrows
};

// The wrapper pads the old content as one sequence, a stream listed twice
// counting twice: "q" lines before it for each unmatched "Q", "Q" lines
// after it for each open "q".
TEST_F(ContentWrapTest, WrappingPadsUnbalancedContent) {
  test::PdfBuild build;
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 100 100] >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents [6 0 R 6 0 R] >>"},
      {4, "<< /Type /Page /Parent 2 0 R /Contents [7 0 R 8 0 R] >>"},
      {5, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>"},
      {6, test::StreamBody("", "0 g Q")},
      {7, test::StreamBody("", "q 2 0 0 2 0 0 cm (")},
      {8, test::StreamBody("", "Q) Tj")},
      {9, test::StreamBody("", "q 0 g Q")},
  };
  source = test::BuildPdf(build);
  DocFree(document);
  document = DocOpenMemory(context, source.data(), static_cast<uint32_t>(source.size()));
  const std::vector<std::string> expected = {
      "q\nq\nq\n0 g Q\n\n0 g Q\n\n\nQ\n",
      "q\nq 2 0 0 2 0 0 cm (\n\nQ) Tj\n\nQ\nQ\n",
      "q\nq 0 g Q\n\nQ\n",
  };
  for (uint32_t page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    PageCanvas* canvas = PageWrapContents(document, page, 72);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(StreamGetBuffer(canvas->content)),
                          StreamGetSize(canvas->content)),
              expected[page]);
    EXPECT_EQ(canvas->saveDepth, 0u);
    CanvasClose(canvas, 0);
  }
}

}  // namespace
}  // namespace tavex
