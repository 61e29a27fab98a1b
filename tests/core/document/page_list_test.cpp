/*
 * Tests the page list that an EngineDocument builds from its Pages tree. The list has one entry
 * per leaf page, each with the attributes it inherits from its ancestors. The tests cover the page
 * count, appending pages, and pushing inherited values into the pages. The fixture opens built
 * files whose catalog, object 1, points to Pages 2. Its helpers read a page's list entry, its
 * effective value for an inheritable key, and its inherited set as text. Several tests write files
 * and compare the results with pdfinfo and qpdf. Others feed in cyclic, duplicated, miscounted,
 * very deep and malformed trees. One test refuses each allocation in turn and then checks that
 * nothing is left allocated.
 */
#include "engine/core/document/page_list.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/document/document.h"
#include "engine/core/base/well_known_names.h"
#include "support/classic_file.h"
#include "support/counting_allocator.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"

namespace tavex {
namespace {

using test::RaisedBy;

// The fixture holds one document at a time: Open replaces it, and TearDown frees the last one.
class PageListTest : public test::EngineTest {
 protected:
  void TearDown() override {
    DocFree(document);
    EngineTest::TearDown();
  }

  // Opens a file whose catalog is object 1 and whose other objects are
  // given as text.
  void Open(const std::vector<test::PdfObject>& objects) {
    build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    build.objects.insert(build.objects.end(), objects.begin(), objects.end());
    bytes = test::BuildPdf(build);
    // The previous document is freed before the next one opens, so looping over cases holds only
    // one document.
    DocFree(document);
    document = DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  // Entries are stored untyped and cast back here. Each test first reads the count with
  // DocGetPageCount, which keeps index within range.
  PageListEntry* Entry(uint32_t index) {
    return static_cast<PageListEntry*>(document->pageList->items[index]);
  }

  // A page's value for an inheritable key: its own, else the inherited one.
  CosObject* Effective(uint32_t index, WellKnownName key) {
    const Atom atom = WellKnownAtom(context, key);
    CosObject* own = CosDictGet(DocGetPageDict(document, index), atom);
    // The page's own entry wins. The inherited set is consulted only when the page lacks the key
    // and the set is still a dictionary; after DocPushInheritedAttributes it is Null.
    if (own != CosGetNull(document) || Entry(index)->inherited->kind != kCosDict) return own;
    return CosDictGet(Entry(index)->inherited, atom);
  }

  Atom Name(const char* text) { return AtomFromString(context, text); }

  std::string Inherited(uint32_t index) {
    CosObject* inherited = Entry(index)->inherited;
    // The text "null" marks an entry whose inherited set was cleared by pushing.
    return inherited == CosGetNull(document) ? "null" : test::WrittenText(inherited);
  }

  test::PdfBuild build;
  std::string bytes;
  EngineDocument* document = nullptr;
  test::ScratchDir scratch;
};

std::string BoxLine(int page, const char* name, CosObject* box) {
  char line[128];
  // Matches pdfinfo's -box layout: two decimals in fields eight wide. After Squeeze, the lines
  // compare exactly.
  std::snprintf(line, sizeof line, "Page %4d %s %8.2f %8.2f %8.2f %8.2f", page, name,
                CosGetNumber(CosArrayGet(box, 0)), CosGetNumber(CosArrayGet(box, 1)),
                CosGetNumber(CosArrayGet(box, 2)), CosGetNumber(CosArrayGet(box, 3)));
  return line;
}

// Runs of blanks made single.
std::string Squeeze(const std::string& line) {
  std::string squeezed;
  for (char c : line) {
    // A blank is kept only when the previous kept character is not a blank, so a run of blanks
    // becomes a single one.
    if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
  }
  return squeezed;
}

// pdfinfo's box and rotation lines, squeezed.
std::vector<std::string> PdfinfoBoxes(const std::string& path, uint32_t pages) {
  const std::string output = test::RunCommand("pdfinfo -box -f 1 -l " + std::to_string(pages) +
                                              " " + path);
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    // rfind starting at position 0 matches only at the start, which makes this a prefix test for
    // "Page ".
    if (line.rfind("Page ", 0) != 0) continue;
    // Only the MediaBox, CropBox and rotation lines are kept, since the expected lines below cover
    // only those.
    if (line.find("MediaBox") == std::string::npos && line.find("CropBox") == std::string::npos &&
        line.find(" rot:") == std::string::npos) {
      continue;
    }
    lines.push_back(Squeeze(line));
  }
  return lines;
}

// Boxes and rotation after inheritance agree with Poppler's reading of the
// same file, over trees that pass attributes down through several levels.
TEST_F(PageListTest, InheritedBoxesAndRotationAgreeWithPdfinfo) {
  const struct {
    const char* name;
    std::vector<test::PdfObject> objects;
  } cases[] = {
      {"everything from the root",
       {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 400]"
            " /CropBox [5 5 295 395] /Rotate 90 >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Rotate 180 /CropBox [0 0 100 100] >>"}}},
      {"nearer ancestors win",
       {{2, "<< /Type /Pages /Kids [5 0 R 3 0 R] /Count 3 /MediaBox [0 0 612 792] /Rotate 270 >>"},
        {5, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R] /Count 2"
            " /MediaBox [0 0 500 500] /Rotate 90 >>"},
        {4, "<< /Type /Page /Parent 5 0 R >>"},
        {6, "<< /Type /Page /Parent 5 0 R /MediaBox [10 20 210 320] >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"}}},
      {"a malformed box or rotation passes nothing down",
       {{2, "<< /Type /Pages /Kids [5 0 R] /Count 2 /MediaBox [0 0 400 600] /Rotate 180 >>"},
        {5, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 2"
            " /MediaBox [0 0 100] /Rotate /Ninety /CropBox 7 >>"},
        {3, "<< /Type /Page /Parent 5 0 R >>"},
        {4, "<< /Type /Page /Parent 5 0 R /CropBox [1 2 300 500] >>"}}},
      {"indirect values at four levels",
       {{2, "<< /Type /Pages /Kids [5 0 R] /Count 2 /MediaBox 9 0 R >>"},
        {5, "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 2 /Rotate 10 0 R >>"},
        {6, "<< /Type /Pages /Parent 5 0 R /Kids [7 0 R 3 0 R] /Count 2 /CropBox [50 50 250 250] >>"},
        {7, "<< /Type /Pages /Parent 6 0 R /Kids [4 0 R] /Count 1 /Rotate 0 >>"},
        {3, "<< /Type /Page /Parent 6 0 R >>"},
        {4, "<< /Type /Page /Parent 7 0 R >>"},
        {9, "[0 0 350 450]"},
        {10, "270"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In the malformed case, node 5's three-number MediaBox, named Rotate and integer CropBox pass
    // nothing down. Its pages take the root's box and rotation 180, and page 4 keeps its own
    // CropBox.
    Open(c.objects);
    const uint32_t pages = DocGetPageCount(document);
    ASSERT_GT(pages, 0u);
    const std::string path = test::WriteFixture(scratch.path(), "tree.pdf", bytes);
    std::vector<std::string> expected;
    for (uint32_t i = 0; i < pages; ++i) {
      const int page = static_cast<int>(i) + 1;
      CosObject* rotate = Effective(i, kNameRotate);
      // A missing or non-integer rotation counts as 0. The value is reduced into 0 to 359 the way
      // pdfinfo reports it, so -90 would become 270.
      const int degrees = rotate->kind == kCosInteger ? rotate->integer : 0;
      expected.push_back(Squeeze("Page " + std::to_string(page) + " rot: " +
                                 std::to_string(((degrees % 360) + 360) % 360)));
    }
    for (uint32_t i = 0; i < pages; ++i) {
      const int page = static_cast<int>(i) + 1;
      CosObject* mediaBox = Effective(i, kNameMediaBox);
      CosObject* cropBox = Effective(i, kNameCropBox);
      // Without a usable CropBox, pdfinfo reports the media box in its place.
      if (cropBox->kind != kCosArray) cropBox = mediaBox;
      // pdfinfo prints every page's rotation line before any box lines, so the rotations are
      // pushed first.
      expected.push_back(Squeeze(BoxLine(page, "MediaBox:", mediaBox)));
      expected.push_back(Squeeze(BoxLine(page, "CropBox:", cropBox)));
    }
    EXPECT_EQ(PdfinfoBoxes(path, pages), expected);
  }
}

TEST_F(PageListTest, InheritedSetsHoldWhatThePageLacks) {
  Open({{2, "<< /Type /Pages /Kids [5 0 R 6 0 R 7 0 R] /Count 10 /MediaBox [0 0 1 1]"
            " /Resources 8 0 R >>"},
        {5, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 /MediaBox [0 0 9 9]"
            " /Rotate 90 >>"},
        {3, "<< /Type /Page /Parent 5 0 R /MediaBox [0 0 5 5] /Resources << >> >>"},
        {6, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /MediaBox [0 0 7] >>"},
        {4, "<< /Type /Page /Parent 6 0 R >>"},
        {7, "<< /Type /Pages /Parent 2 0 R /Kids [9 0 R] /Count 1 /Rotate 180.5 >>"},
        {9, "<< /Type /Page /Parent 7 0 R /MediaBox [0 0 2 2] /Resources 8 0 R"
            " /Rotate 0 >>"},
        {8, "<< /Font << /F1 10 0 R >> >>"},
        {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  // Count 10 over three leaves: the leaves decide.
  ASSERT_EQ(DocGetPageCount(document), 3u);
  // MediaBox overridden by the page, Resources too: only Rotate remains.
  EXPECT_EQ(Inherited(0), "<</Rotate 90>>");
  // A three-number box passes nothing; the root's box stays. An indirect
  // Resources becomes a direct copy whose own references stay references.
  EXPECT_EQ(Inherited(1), "<</Resources<</Font<</F1 10 0 R>>>>/MediaBox[ 0 0 1 1]>>");
  // A page that overrides every inherited key keeps an empty set.
  EXPECT_EQ(Inherited(2), "<<>>");
  // The third page is object 9, taken in Kids order from the root.
  EXPECT_EQ(CosGetObjectNumber(DocGetPageDict(document, 2)), 9u);
  // Index 3 is past the three pages.
  EXPECT_EQ(RaisedBy(context, [&] { DocGetPageDict(document, 3); }), err::kOutOfBound);

  // Pushing copies each inherited value into its page dictionary and sets the entry to Null. Page
  // 1 gains Resources and MediaBox, and page 0 gains Rotate 90.
  DocPushInheritedAttributes(document);
  EXPECT_EQ(Inherited(1), "null");
  EXPECT_EQ(test::WrittenText(DocGetPageDict(document, 1)),
            "<</Type/Page/Parent 6 0 R/Resources<</Font<</F1 10 0 R>>>>/MediaBox[ 0 0 1 1]>>");
  EXPECT_EQ(test::WrittenText(DocGetPageDict(document, 0)),
            "<</Type/Page/Parent 5 0 R/MediaBox[ 0 0 5 5]/Resources<<>>/Rotate 90>>");
  // The ancestors keep theirs.
  EXPECT_NE(CosDictGet(CosLoadIndirect(document, 5), Name("Rotate")), CosGetNull(document));
}

// Each hostile tree must be counted without raising. Cycles back to the root or into a node stop,
// a page reached twice counts once, and a Count of 2000000000 or -5 does not set the total.
TEST_F(PageListTest, HostileTreesEndWithSaneCounts) {
  const struct {
    const char* name;
    std::vector<test::PdfObject> objects;
    uint32_t pages;
  } cases[] = {
      {"Kids cycle back to the root",
       {{2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"},
        {5, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 4 0 R 5 0 R] /Count 1 >>"},
        {4, "<< /Type /Page /Parent 5 0 R /MediaBox [0 0 1 1] >>"}},
       2},
      {"a page listed twice",
       {{2, "<< /Type /Pages /Kids [3 0 R 3 0 R 5 0 R] /Count 3 >>"},
        {5, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"},
        {4, "<< /Type /Page /Parent 5 0 R /MediaBox [0 0 1 1] >>"}},
       2},
      {"a node listed by two parents",
       {{2, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>"},
        {5, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 >>"},
        {6, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 >>"},
        {7, "<< /Type /Pages /Parent 5 0 R /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 7 0 R /MediaBox [0 0 1 1] >>"}},
       1},
      {"Count 2000000000",
       {{2, "<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"}},
       1},
      {"negative Count",
       {{2, "<< /Type /Pages /Kids [3 0 R] /Count -5 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"}},
       1},
  };
  for (const auto& c : cases) {
    Open(c.objects);
    uint32_t pages = 0;
    // RaisedBy answers 0 when nothing was raised inside the lambda.
    EXPECT_EQ(RaisedBy(context, [&] { pages = DocGetPageCount(document); }), 0u) << c.name;
    EXPECT_EQ(pages, c.pages) << c.name;
    // The first capacity stays within the table's size.
    EXPECT_LE(document->pageList->capacity, document->xrefCount + 16) << c.name;
  }
}

// A chain of nested Pages nodes far deeper than any machine stack would
// take if the walk recursed.
TEST_F(PageListTest, DeepTreesAreWalkedWithoutRecursion) {
  // Objects 2 to 20001 form a chain of Pages nodes with one kid each, and the leaf page is object
  // 20002.
  constexpr int kDepth = 20000;
  std::vector<test::PdfObject> objects;
  for (int level = 0; level < kDepth; ++level) {
    const int number = 2 + level;
    objects.push_back({number, "<< /Type /Pages /Kids [" + std::to_string(number + 1) +
                                   " 0 R] /Count 1" +
                                   (level == 17 ? " /Rotate 90" : "") + " >>"});
  }
  // The leaf has no Parent entry, so it is reached through Kids alone.
  objects.push_back({2 + kDepth, "<< /Type /Page /MediaBox [0 0 1 1] >>"});
  Open(objects);
  ASSERT_EQ(DocGetPageCount(document), 1u);
  EXPECT_EQ(Inherited(0), "<</Rotate 90>>");
}

TEST_F(PageListTest, MalformedTreesRaiseCannotLoadPages) {
  const struct {
    const char* name;
    std::string pages;
    std::string kid;
  } cases[] = {
      {"Pages not a dictionary", "[3 0 R]", "<< /Type /Page >>"},
      {"Count missing", "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page >>"},
      {"Count real", "<< /Type /Pages /Kids [3 0 R] /Count 1.0 >>", "<< /Type /Page >>"},
      {"Kids not an array", "<< /Type /Pages /Kids 3 0 R /Count 1 >>", "<< /Type /Page >>"},
      {"direct kid", "<< /Type /Pages /Kids [<< /Type /Page >>] /Count 1 >>", "<< >>"},
      {"kid not a dictionary", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "[/Page]"},
      {"Type missing", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /MediaBox [0 0 1 1] >>"},
      {"Type a string", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type (Page) >>"},
      {"Type unknown", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Pagex >>"},
  };
  for (const auto& c : cases) {
    Open({{2, c.pages}, {3, c.kid}});
    // Asked again, the tree is no more whole than the first time.
    for (int ask = 0; ask < 2; ++ask) {
      EXPECT_EQ(RaisedBy(context, [&] { DocGetPageCount(document); }), err::kCannotLoadPages)
          << c.name;
    }
  }
}

TEST_F(PageListTest, AppendedPagesJoinTheTopNode) {
  // Objects 1 to 3 are the new document's catalog, Pages and Info, so the appended pages become
  // objects 4, 5 and 6.
  document = DocNew(context);
  EXPECT_EQ(DocGetPageCount(document), 0u);
  // Each append returns the new page's index, starting at 0.
  EXPECT_EQ(DocAppendPage(document, 200.5, 300), 0u);
  EXPECT_EQ(DocAppendStandardPage(document, 1, 0), 1u);
  // kLandscape swaps the sides of standard size 1, turning 595 by 842 into 842 by 595.
  EXPECT_EQ(DocAppendStandardPage(document, 1, kLandscape), 2u);
  // kStandardPageSizeCount is one past the last valid size index.
  EXPECT_EQ(RaisedBy(context, [&] { DocAppendStandardPage(document, kStandardPageSizeCount, 0); }),
            err::kOutOfBound);
  EXPECT_EQ(test::WrittenText(DocGetPageDict(document, 0)),
            "<</Type/Page/Parent 2 0 R/MediaBox[ 0 0 200.5 300]/Resources<<>>>>");
  EXPECT_EQ(test::WrittenText(CosDictGet(DocGetPageDict(document, 1), Name("MediaBox"))),
            "[ 0 0 595 842]");
  EXPECT_EQ(test::WrittenText(CosDictGet(DocGetPageDict(document, 2), Name("MediaBox"))),
            "[ 0 0 842 595]");
  CosObject* pages = CosDictGet(document->root, Name("Pages"));
  EXPECT_EQ(test::WrittenText(pages),
            "<</Type/Pages/Kids[ 4 0 R 5 0 R 6 0 R]/Count 3>>");

  // Rebuilding from the tree finds the same pages; other programs see them.
  DocBuildPageList(document);
  EXPECT_EQ(DocGetPageCount(document), 3u);
  const std::string path =
      test::WriteFixture(scratch.path(), "appended.pdf", test::WriteClassicFile(document));
  EXPECT_EQ(test::RunCommand("qpdf --show-npages " + path), "3\n");
  const std::vector<std::string> boxes = PdfinfoBoxes(path, 3);
  ASSERT_EQ(boxes.size(), 9u);
  // Three rotation lines come first, so the MediaBox lines sit at indexes 3, 5 and 7.
  EXPECT_EQ(boxes[3], "Page 1 MediaBox: 0.00 0.00 200.50 300.00");
  EXPECT_EQ(boxes[7], "Page 3 MediaBox: 0.00 0.00 842.00 595.00");
}

// Count and Kids are checked when a page is appended to a tree that was
// edited after the list was built.
TEST_F(PageListTest, AppendingNeedsAnIntegerCountAndKidsArray) {
  for (const char* key : {"Count", "Kids"}) {
    Open({{2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
    ASSERT_EQ(DocGetPageCount(document), 0u);
    // After the list is built, Count or Kids on the Pages node is replaced with a real number.
    CosDictPut(CosDictGet(document->root, Name("Pages")), Name(key), CosNewReal(document, 0, 1));
    EXPECT_EQ(RaisedBy(context, [&] { DocAppendPage(document, 1, 1); }), err::kIllegalCosObject)
        << key;
    // The refused append leaves the page count at zero.
    EXPECT_EQ(DocGetPageCount(document), 0u);
  }
}

// Every real file: the page count and version agree with pdfinfo and qpdf.
TEST_F(PageListTest, RealFilesAgreeWithPdfinfoAndQpdf) {
  for (const test::RealFile& file : test::MakeRealFiles(scratch.path())) {
    SCOPED_TRACE(file.name);
    DocFree(document);
    document = DocOpenFile(context, file.path.c_str());
    // The engine's count is the reference that both tools must match.
    const std::string count = std::to_string(DocGetPageCount(document));
    EXPECT_EQ(test::RunCommand("qpdf --show-npages " + file.path), count + "\n");
    // Poppler does not follow the hybrid file's XRefStm to its catalog.
    if (file.name == "hand-hybrid") continue;
    const std::string info = test::RunCommand("pdfinfo " + file.path);
    // The blanks after "Pages:" reproduce pdfinfo's column alignment.
    EXPECT_NE(info.find("Pages:           " + count + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("PDF version:     1." + std::to_string(DocGetMinorVersion(document))),
              std::string::npos)
        << info;
  }
}

// A failure at any allocation while building or extending the list leaves
// nothing behind once the document is freed.
TEST(PageListMemoryTest, EveryAllocationFailureIsCleanedUp) {
  test::PdfBuild build;
  // The tree inherits Rotate and Resources from the root, MediaBox from node 5, and a font
  // reference inside Resources. Building, appending and pushing therefore all have copies to
  // allocate.
  build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                   {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 /Rotate 90"
                       " /Resources << /Font << /F1 9 0 R >> >> >>"},
                   {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"},
                   {5, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R] /Count 2"
                       " /MediaBox [0 0 2 2] >>"},
                   {4, "<< /Type /Page /Parent 5 0 R >>"},
                   {6, "<< /Type /Page /Parent 5 0 R /CropBox [0 0 1 1] >>"},
                   {9, "<< /Type /Font >>"}};
  const std::string bytes = test::BuildPdf(build);
  bool succeeded = false;
  // Each try refuses one more allocation than the last, in a fresh context, until the three calls
  // run through without a refusal.
  for (uint64_t failAt = 1; !succeeded; ++failAt) {
    EngineContext* context = test::CreateCountingContext();
    EngineDocument* document =
        DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
    test::FailAllocation(failAt);
    const ErrorCode code = RaisedBy(context, [&] {
      DocBuildPageList(document);
      DocAppendStandardPage(document, 0, 0);
      DocPushInheritedAttributes(document);
    });
    // Out-of-memory is the only failure allowed; zero ends the loop.
    ASSERT_TRUE(code == 0 || code == err::kNotEnoughMemory) << failAt;
    succeeded = code == 0;
    DocFree(document);
    DestroyEngineContext(context);
    // After the document and context are freed, no block may remain from this failure point.
    ASSERT_EQ(test::LiveBlocks(), 0) << "allocation " << failAt;
  }
}

}  // namespace
}  // namespace tavex
