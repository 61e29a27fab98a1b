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

ContentBalance Balance(const std::string& content) {
  return ContentGetBalance(reinterpret_cast<const uint8_t*>(content.data()),
                           static_cast<uint32_t>(content.size()));
}

std::string Repeated(const std::string& text, int count) {
  std::string repeated;
  for (int n = 0; n < count; ++n) repeated += text;
  return repeated;
}

// What content leaves open at its end, as readers read it: the kinds of
// the open containers from the outermost, and whether a dictionary's last
// key still waits for its value.
TEST(ContentBalanceTest, TellsWhatTheContentLeavesOpen) {
  struct Case {
    const char* label;
    std::string content;
    uint32_t parentheses;
    bool hexString;
    uint32_t containers;
    uint64_t dictionaries, awaited;
    bool image;
    uint64_t missingImageBytes;
    bool text;
    uint32_t compatibility, markedContent;
    bool unclosable;
  };
  const std::vector<Case> cases = {
      {"nothing open", "q [1 2] 0 d BT ET BX EX /P BMC EMC Q", 0, false, 0, 0, 0, false, 0, false,
       0, 0, false},
      {"array", "[ /oops", 0, false, 1, 0, 0, false, 0, false, 0, 0, false},
      {"dictionary after a key", "<< /oops", 0, false, 1, 1, 1, false, 0, false, 0, 0, false},
      {"dictionary after a value", "<< /a 1", 0, false, 1, 1, 0, false, 0, false, 0, 0, false},
      {"\">>\" as a key's value", "/P << /a >> BDC EMC", 0, false, 1, 1, 0, false, 0, false, 0,
       0, false},
      {"\">>\" in an array", "[ >> ", 0, false, 1, 0, 0, false, 0, false, 0, 0, false},
      {"array in a dictionary in an array", "[ << /a [ 1", 0, false, 3, 2, 0, false, 0, false, 0,
       0, false},
      {"string", "(oops", 1, false, 0, 0, 0, false, 0, false, 0, 0, false},
      {"string in parentheses in an array", "[(a(b\\)", 2, false, 1, 0, 0, false, 0, false, 0, 0,
       false},
      {"hex string", "<ab", 0, true, 0, 0, 0, false, 0, false, 0, 0, false},
      {"inline image data cut short", "BI /W 10 /H 10 /BPC 8 /CS /G ID abc", 0, false, 0, 0, 0,
       true, 97, false, 0, 0, false},
      {"inline image without its end mark", "BI /W 2 /H 1 /BPC 8 /CS /G ID ab ", 0, false, 0, 0,
       0, true, 0, false, 0, 0, false},
      {"filtered inline image", "BI /W 2 /H 2 /F /AHx ID 00ff", 0, false, 0, 0, 0, false, 0,
       false, 0, 0, true},
      {"inline image dictionary", "BI /W 10", 0, false, 0, 0, 0, false, 0, false, 0, 0, true},
      {"text object", "BT /F1 12 Tf", 0, false, 0, 0, 0, false, 0, true, 0, 0, false},
      {"compatibility sections", "BX BX BX EX", 0, false, 0, 0, 0, false, 0, false, 2, 0, false},
      {"marked content", "/OC /oc1 BDC /Span BMC EMC /P BMC", 0, false, 0, 0, 0, false, 0, false,
       0, 2, false},
      {"nesting past what is told apart", Repeated("[", 65), 0, false, 65, 0, 0,
       false, 0, false, 0, 0, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    const ContentBalance balance = Balance(test.content);
    EXPECT_EQ(balance.openParentheses, test.parentheses);
    EXPECT_EQ(balance.openHexString, test.hexString);
    EXPECT_EQ(balance.openContainers, test.containers);
    EXPECT_EQ(balance.dictionaryLevels, test.dictionaries);
    EXPECT_EQ(balance.awaitedValues, test.awaited);
    EXPECT_EQ(balance.openInlineImage, test.image);
    EXPECT_EQ(balance.missingImageBytes, test.missingImageBytes);
    EXPECT_EQ(balance.openText, test.text);
    EXPECT_EQ(balance.openCompatibility, test.compatibility);
    EXPECT_EQ(balance.openMarkedContent, test.markedContent);
    EXPECT_EQ(balance.unclosable, test.unclosable);
    EXPECT_FALSE(balance.readerStops);
  }
}

// Where a reader stops drawing: Poppler at an operator with fewer operands
// than it takes, MuPDF at the hundredth keyword or delimiter it cannot
// place outside a compatibility section. Neither stops at a wrong type,
// an operator short inside an array, or a colour with no components.
TEST(ContentBalanceTest, FindsWhereAReaderStops) {
  // Every operator that takes operands, given one fewer.
  const std::vector<std::pair<const char*, int>> operators = {
      {"BDC", 2}, {"BMC", 1}, {"c", 6},  {"cm", 6}, {"CS", 1}, {"cs", 1}, {"d", 2},   {"d0", 2},
      {"d1", 6},  {"Do", 1},  {"DP", 2}, {"G", 1},  {"g", 1},  {"gs", 1}, {"i", 1},   {"j", 1},
      {"J", 1},   {"K", 4},   {"k", 4},  {"l", 2},  {"m", 2},  {"M", 1},  {"MP", 1},  {"re", 4},
      {"RG", 3},  {"rg", 3},  {"ri", 1}, {"sh", 1}, {"Tc", 1}, {"Td", 2}, {"TD", 2},  {"Tf", 2},
      {"Tj", 1},  {"TJ", 1},  {"TL", 1}, {"Tm", 6}, {"Tr", 1}, {"Ts", 1}, {"Tw", 1},  {"Tz", 1},
      {"v", 4},   {"w", 1},   {"y", 4},  {"'", 1},  {"\"", 3},
  };
  for (const auto& [name, takes] : operators) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Balance("0 g " + Repeated("1 ", takes - 1) + name + " 0 g").readerStops);
    EXPECT_FALSE(Balance(Repeated("1 ", takes) + name).readerStops);
  }
  struct Case {
    const char* label;
    std::string content;
    bool stops;
  };
  const std::vector<Case> cases = {
      {"a font size without its font", "BT 24 Tf ET", true},
      {"a graphics state without its slash", "EGS9 gs", true},
      {"operands used up by a keyword that is no operator", "/F1 foo 24 Tf", true},
      {"operands used up by a stray bracket", "/F1 ] 24 Tf", true},
      {"a string, an array and a dictionary as operands", "(x) Tj [1] 0 d /P <<>> BDC", false},
      {"true, false and null as operands", "true false null 1 2 3 c", false},
      {"wrong types", "1 2 Tf (s) Do 1 gs", false},
      {"no colour components", "sc scn SC SCN", false},
      {"short operators inside an array and an image", "[ 24 Tf ] BI /W 1 ID x\nEI", false},
      {"99 errors", Repeated("foo ", 99), false},
      {"100 errors", Repeated("foo ", 50) + Repeated("] ", 25) + Repeated("null ", 25), true},
      {"100 errors in a compatibility section", "BX " + Repeated("foo ", 100) + "EX", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    EXPECT_EQ(Balance(test.content).readerStops, test.stops);
  }
}

// A number run into letters is one unknown word to MuPDF; Poppler reads
// the numbers (a sign or a second point starts the next one, a minus in a
// fraction is passed over) and runs the rest. Poppler stops where that
// operator is short of operands; where it saves, restores, opens or closes
// what the balance counts, the readers' balances differ. Inside an array
// the run is an item, and a word that starts with letters is one word to
// both.
TEST(ContentBalanceTest, ReadsNumbersRunIntoLettersAsEachReaderDoes) {
  struct Case {
    const char* label;
    std::string content;
    bool stops, differ;
  };
  const std::vector<Case> cases = {
      {"a save", "1q", false, true},
      {"a restore", "q 1Q", false, true},
      {"a sign or a point alone", "-q .q +Q", false, true},
      {"a text object", "1BT", false, true},
      {"marked content", "/P 1BMC", false, true},
      {"an inline image", "1BI /W 1 /H 1 ID x\nEI", false, true},
      {"a rectangle short of numbers", "0 0re f", true, false},
      {"a move short of a number", "10m", true, false},
      {"a transformation short of numbers", "1cm", true, false},
      {"operands enough", "10 10 30 30re 0.2 0 0 0.2 0 0cm", false, false},
      {"two numbers run together", "10 10 1-2re", false, false},
      {"a minus in a fraction", "10 10 .-re", true, false},
      {"a second point", "10 1.2.3.4re", false, false},
      {"an operand Poppler reads from the word", "1true 2 3re", false, false},
      {"a keyword that is no operator", "1 2 3 4x re", true, false},
      {"items of an array", "[1q 0 0re 1Q] 0 d", false, false},
      {"words run into numbers", "q1 Q2", false, false},
      {"a hundred in a compatibility section", "BX " + Repeated("1x ", 100) + "EX", false,
       false},
      {"a hundred", Repeated("1x ", 100), true, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    const ContentBalance balance = Balance(test.content);
    EXPECT_EQ(balance.readerStops, test.stops);
    EXPECT_EQ(balance.readersDiffer, test.differ);
    // The balance is MuPDF's.
    EXPECT_EQ(balance.openSaves, test.content.starts_with("q ") ? 1u : 0u);
    EXPECT_EQ(balance.unmatchedRestores, 0u);
  }
}

// Whether the content ends inside an inline image, its dictionary or its
// data, whatever its closing can do there.
TEST(ContentBalanceTest, TellsWhetherItEndsInAnInlineImage) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID a\nEI", false},
      {"(BI /W 1 ID", false},
      {"BI /W 1", true},
      {"BI /W 4 /H 1 /BPC 8 /CS /G ID a", true},
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID a", true},
      {"BI /W 2 /H 2 /F /AHx ID 00", true},
  };
  for (const auto& [content, inImage] : cases) {
    SCOPED_TRACE(content);
    EXPECT_EQ(Balance(content).endsInInlineImage, inImage);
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

// After the old content, what it leaves open is closed, innermost first,
// before the "Q" lines: a string's parentheses, then the containers (a
// key without its value gets null), inline image data padded to its size
// and its end mark, the text object, compatibility sections and marked
// content. Content that leaves nothing open gets nothing.
TEST_F(ContentWrapTest, WrappingClosesWhatTheContentLeavesOpen) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"q [ << /a [(x) (a(b", "q\nq [ << /a [(x) (a(b\n\n\n))]>>]\nQ\nQ\n"},
      {"<< /Key", "q\n<< /Key\n\n\n null>>\nQ\n"},
      {"<3f", "q\n<3f\n\n\n>\nQ\n"},
      {"BT /F1 12 Tf BI /W 4 /H 1 /BPC 8 /CS /G ID a",
       std::string("q\nBT /F1 12 Tf BI /W 4 /H 1 /BPC 8 /CS /G ID a\n\n\0\nEI\nET\nQ\n", 58)},
      {"BX /OC /oc1 BDC /P BMC % comment",
       "q\nBX /OC /oc1 BDC /P BMC % comment\n\n\nEX\nEMC\nEMC\nQ\n"},
      {"q [1] 0 d BT ET Q", "q\nq [1] 0 d BT ET Q\n\nQ\n"},
  };
  std::vector<std::string> contents;
  for (const auto& one : cases) contents.push_back(one.first);
  source = test::BuildPdf(test::PagesOfContents(contents, "/MediaBox [0 0 100 100]"));
  DocFree(document);
  document = DocOpenMemory(context, source.data(), static_cast<uint32_t>(source.size()));
  for (uint32_t page = 0; page < cases.size(); ++page) {
    SCOPED_TRACE(cases[page].first);
    PageCanvas* canvas = PageWrapContents(document, page, 72);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(StreamGetBuffer(canvas->content)),
                          StreamGetSize(canvas->content)),
              cases[page].second);
    CanvasClose(canvas, 0);
  }
}

}  // namespace
}  // namespace tavex
