/*
 * Tests page-level operations: editing the list of content streams, rotation in quarter turns, the
 * five page boxes as held, as seen and as clipped, UserUnit, writing boxes, decoding content in
 * place, and giving a page its own resources. The PagesTest fixture builds small PDFs in memory
 * with OpenPages, which frees the document it replaces, so a test can open several files in turn;
 * TearDown frees the last one. Expected failures are checked as error codes through RaisedBy. The
 * render-based tests write files to a scratch directory and compare them with Poppler and MuPDF
 * renders and with the output of pdfinfo, pdftotext and qpdf.
 */
#include "engine/core/document/pages.h"

#include <functional>
#include <string>
#include <vector>

#include "engine/core/document/document.h"
#include "engine/core/document/page_list.h"
#include "engine/core/objects/cos_put.h"
#include "engine/core/save/save.h"
#include "support/document_fixture.h"
#include "support/page_box_files.h"
#include "support/page_render.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::RaisedBy;

class PagesTest : public test::EngineTest {
 protected:
  // Frees whichever document the test last left in document before the base fixture's own teardown
  // runs.
  void TearDown() override {
    DocFree(document);
    EngineTest::TearDown();
  }

  // Opens a file whose catalog is object 1, with a Pages node 2 over the
  // given page dictionaries (objects 3, 4, ...) and further objects.
  void OpenPages(const std::vector<std::string>& pages, const std::string& nodeExtra = "",
                 const std::vector<test::PdfObject>& more = {}) {
    std::string kids;
    test::PdfBuild build;
    build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    for (size_t i = 0; i < pages.size(); ++i) {
      // Page i becomes object i + 3, so the third page (i = 2) is object 5 and its Kids entry
      // reads "5 0 R".
      const int number = static_cast<int>(i) + 3;
      kids += std::to_string(number) + " 0 R ";
      build.objects.push_back({number, "<< /Type /Page /Parent 2 0 R " + pages[i] + " >>"});
    }
    // Anything in nodeExtra sits on the Pages node, so every page inherits it unless the page
    // holds its own entry, for example "/Rotate 90".
    build.objects.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                    std::to_string(pages.size()) + " " + nodeExtra + " >>"});
    build.objects.insert(build.objects.end(), more.begin(), more.end());
    bytes = test::BuildPdf(build);
    // Releasing the previous document here is what lets one test call OpenPages several times.
    DocFree(document);
    document = DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  // Uses the raw lookup so a reference is written as "N 0 R" rather than being resolved, and a
  // missing entry, seen as the document's null object, reads as "absent".
  std::string Contents(uint32_t page) {
    CosObject* contents = CosDictGetRaw(DocGetPageDict(document, page), Name("Contents"));
    return contents == CosGetNull(document) ? "absent" : test::WrittenText(contents);
  }

  Atom Name(const char* text) { return AtomFromString(context, text); }

  std::string bytes;
  EngineDocument* document = nullptr;
};

TEST_F(PagesTest, ContentStreamsMoveBetweenAbsentSingleAndArray) {
  OpenPages({"/MediaBox [0 0 100 100]"});
  EXPECT_EQ(PageGetContentCount(document, 0), 0u);
  EXPECT_EQ(PageAppendContent(document, 0), 0u);
  const std::string first = Contents(0);
  EXPECT_EQ(first.substr(first.size() - 2), " R");
  // The appended stream starts empty, with Length 0.
  EXPECT_EQ(test::WrittenText(PageGetContentStream(document, 0, 0)),
            "<</Length 0>>stream\r\n\nendstream");
  EXPECT_EQ(PageAppendContent(document, 0), 1u);
  // The second append turns the single reference into an array whose first element is the old
  // reference.
  EXPECT_EQ(Contents(0).substr(0, first.size() + 2), "[ " + first);
  EXPECT_EQ(PageGetContentCount(document, 0), 2u);
  // Inserting at index 0 or at the current count (3) is allowed; afterwards the count is 4.
  EXPECT_EQ(PageInsertContent(document, 0, 0), 0u);
  EXPECT_EQ(PageInsertContent(document, 0, 3), 3u);
  EXPECT_EQ(PageGetContentCount(document, 0), 4u);
  // After the insert at 0, the stream that was first now sits at index 1, and array element 1 must
  // refer to that same object.
  EXPECT_EQ(CosArrayGetRaw(CosDictGetRaw(DocGetPageDict(document, 0), Name("Contents")), 1)
                ->reference.number,
            PageGetContentStream(document, 0, 1)->number);

  // With 4 streams, an insert may use index 4 but not 5, while remove and select stop at 3; the
  // document has only page 0.
  const struct {
    const char* name;
    std::function<void()> call;
    ErrorCode code;
  } faults[] = {
      {"insert past the end", [&] { PageInsertContent(document, 0, 5); }, err::kOutOfBound},
      {"remove past the end", [&] { PageRemoveContent(document, 0, 4); }, err::kOutOfBound},
      {"select past the end", [&] { PageGetContentStream(document, 0, 4); }, err::kOutOfBound},
      {"page past the end", [&] { PageAppendContent(document, 1); }, err::kOutOfBound},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    EXPECT_EQ(RaisedBy(context, fault.call), fault.code);
  }
  // Removes index 0 four times; the emptied array stays on the page as "[ ]" instead of the entry
  // being dropped.
  for (uint32_t left = 4; left > 0; --left) PageRemoveContent(document, 0, 0);
  EXPECT_EQ(Contents(0), "[ ]");
  EXPECT_EQ(PageGetContentCount(document, 0), 0u);
}

TEST_F(PagesTest, SingleStreamRulesAndForeignContents) {
  // Page 0 holds a single reference, page 1 no /Contents, page 2 an integer, and page 3 an array
  // mixing a reference with an integer.
  OpenPages({"/Contents 20 0 R", "", "/Contents 7", "/Contents [20 0 R 7]"}, "",
            {{20, test::StreamBody("", "0 0 m")}});
  EXPECT_EQ(PageGetContentCount(document, 0), 1u);
  EXPECT_EQ(RaisedBy(context, [&] { PageRemoveContent(document, 0, 1); }), err::kOutOfBound);
  EXPECT_EQ(RaisedBy(context, [&] { PageInsertContent(document, 0, 2); }), err::kOutOfBound);
  // Page 1 has no streams, so only index 0 is valid for an insert there.
  EXPECT_EQ(RaisedBy(context, [&] { PageInsertContent(document, 1, 1); }), err::kOutOfBound);
  EXPECT_EQ(RaisedBy(context, [&] { PageGetContentStream(document, 1, 0); }), err::kOutOfBound);
  // An integer /Contents is refused as an illegal object rather than read as an empty list.
  EXPECT_EQ(RaisedBy(context, [&] { PageAppendContent(document, 2); }), err::kIllegalCosObject);
  EXPECT_EQ(RaisedBy(context, [&] { PageInsertContent(document, 2, 0); }), err::kIllegalCosObject);
  EXPECT_EQ(RaisedBy(context, [&] { PageRemoveContent(document, 2, 0); }), err::kIllegalCosObject);
  // Index 0 of page 3 is a valid reference, but index 1 is the integer 7 and is refused.
  EXPECT_EQ(RaisedBy(context, [&] { PageGetContentStream(document, 3, 1); }),
            err::kIllegalCosObject);
  EXPECT_EQ(PageInsertContent(document, 0, 0), 0u);
  // Inserting at 0 on a single reference puts the new stream first and keeps the old reference
  // last.
  EXPECT_EQ(Contents(0).substr(Contents(0).size() - 7), "20 0 R]");
  EXPECT_EQ(PageAppendContent(document, 1), 0u);
  PageRemoveContent(document, 1, 0);
  EXPECT_EQ(Contents(1), "absent");
}

TEST_F(PagesTest, RotationInQuarterTurns) {
  const struct {
    const char* rotate;
    uint32_t turns;
  } cases[] = {{"", 0},          {"/Rotate 90", 1},   {"/Rotate 360", 0}, {"/Rotate 450", 1},
               {"/Rotate -90", 3}, {"/Rotate -270", 1}, {"/Rotate 45", 0},  {"/Rotate 90.0", 0},
               {"/Rotate 180", 2}, {"/Rotate 270", 3}};
  std::vector<std::string> pages;
  for (const auto& c : cases) pages.push_back(c.rotate);
  OpenPages(pages);
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].rotate);
    EXPECT_EQ(PageGetRotation(document, i), cases[i].turns);
  }
  // An inherited rotation is read, then overridden for this page only.
  OpenPages({"", ""}, "/Rotate 90");
  EXPECT_EQ(PageGetRotation(document, 0), 1u);
  // Writes /Rotate on page 0's own dictionary, as 180, and leaves the inherited value in force for
  // page 1.
  PageSetRotation(document, 0, 2);
  EXPECT_EQ(PageGetRotation(document, 0), 2u);
  EXPECT_EQ(PageGetRotation(document, 1), 1u);
  EXPECT_EQ(test::WrittenText(CosDictGet(DocGetPageDict(document, 0), Name("Rotate"))), "180");
  // Turns are also taken modulo 4: -1 gives 3, and INT32_MAX = 4 × 536870911 + 3 gives 3.
  PageSetRotation(document, 1, -1);
  EXPECT_EQ(PageGetRotation(document, 1), 3u);
  PageSetRotation(document, 1, INT32_MAX);
  EXPECT_EQ(PageGetRotation(document, 1), 3u);
}

TEST_F(PagesTest, BoxesFallBackAndReportWhatTheFileHolds) {
  // Page 1's MediaBox has its corners swapped, and its TrimBox is a reference to object 29; page
  // 2's MediaBox has only three numbers, page 3's CropBox is an integer, and pages 4 and 5 hold
  // arrays that contain a name.
  OpenPages({"", "/MediaBox [612 792 0 0] /CropBox [10 20 300 400] /TrimBox 29 0 R",
             "/MediaBox [0 10 612]", "/CropBox 7", "/ArtBox [0 0 /a 1]", "/CropBox [0 0 /a 1]"},
            "", {{29, "[1 2 3 4]"}});
  auto box = [&](uint32_t page, uint32_t kind) {
    const Rect r = PageGetBox(document, page, kind);
    return std::vector<double>{r.left, r.bottom, r.right, r.top};
  };
  using V = std::vector<double>;
  for (uint32_t kind = kMediaBox; kind <= kArtBox; ++kind) {
    // With no boxes at all, a loaded page reports 612 × 792 for every kind.
    EXPECT_EQ(box(0, kind), (V{0, 0, 612, 792}));
  }
  // The raw box is returned exactly as the file holds it, corners unswapped.
  EXPECT_EQ(box(1, kMediaBox), (V{612, 792, 0, 0}));
  // Page 1 has no BleedBox, so it falls back to the CropBox.
  EXPECT_EQ(box(1, kBleedBox), (V{10, 20, 300, 400}));
  EXPECT_EQ(box(1, kTrimBox), (V{1, 2, 3, 4}));
  const Rect visible = PageGetVisibleBox(document, 1);
  EXPECT_EQ((V{visible.left, visible.bottom, visible.right, visible.top}), (V{10, 20, 300, 400}));
  // A malformed MediaBox or ArtBox raises kInvalidRectangle rather than falling back.
  EXPECT_EQ(RaisedBy(context, [&] { PageGetBox(document, 2, kMediaBox); }), err::kInvalidRectangle);
  EXPECT_EQ(RaisedBy(context, [&] { PageGetBox(document, 4, kArtBox); }), err::kInvalidRectangle);
  // Kind 5 lies past kArtBox.
  EXPECT_EQ(RaisedBy(context, [&] { PageGetBox(document, 0, 5); }), err::kIllegalCosObject);
  // A loaded page's CropBox that both readers pass over counts as absent.
  for (uint32_t page : {3u, 5u}) {
    for (uint32_t kind = kCropBox; kind <= kArtBox; ++kind) {
      EXPECT_EQ(box(page, kind), (V{0, 0, 612, 792}));
    }
  }

  // A new page without a box is A4; a box it holds is as it holds it.
  DocFree(document);
  document = DocNew(context);
  DocAppendPage(document, 100, 100);
  CosObject* page = DocGetPageDict(document, 0);
  CosDictRemove(page, Name("MediaBox"));
  for (uint32_t kind = kMediaBox; kind <= kArtBox; ++kind) {
    EXPECT_EQ(box(0, kind), (V{0, 0, 595, 842}));
  }
  CosDictPutOrFree(page, Name("CropBox"), CosNewInteger(document, 0, 7));
  // On a made page, a CropBox held as an integer is refused rather than treated as absent as on
  // pages 3 and 5.
  EXPECT_EQ(RaisedBy(context, [&] { PageGetBox(document, 0, kCropBox); }), err::kIllegalCosObject);

  // Normalizing swaps the coordinates so that left ≤ right and bottom ≤ top: {30, 40, 10, 5}
  // becomes {10, 5, 30, 40}.
  const Rect normalized = RectNormalize(Rect{30, 40, 10, 5});
  EXPECT_EQ((V{normalized.left, normalized.bottom, normalized.right, normalized.top}),
            (V{10, 5, 30, 40}));
}

// A loaded page's boxes as Poppler and MuPDF show them: the area both
// show, as the visible box and as the TrimBox that falls back to it, or
// the page's boxes refused where they show different areas, in the file or
// in a copy. Both readers' renders confirm the table: the size of the page
// shown and where the page's square lands on it.
TEST_F(PagesTest, LoadedPageBoxesAreWhatReadersShow) {
  using V = std::vector<double>;
  test::ScratchDir scratch;
  for (const test::PageBoxFile& file : test::PageBoxFiles()) {
    SCOPED_TRACE(file.label);
    const std::string path = scratch.File("boxes.pdf");
    test::WriteFileBytes(path, file.bytes);
    DocFree(document);
    document = DocOpenMemory(context, file.bytes.data(), static_cast<uint32_t>(file.bytes.size()));
    // At 72 dots per inch one point is one pixel, so pixel sizes compare directly with box
    // coordinates.
    const std::vector<test::GrayImage> renders = {test::RenderPage(path, 1, 72),
                                                  test::RenderPageMuPdf(path, 1, 72)};
    // Gives the render's size followed by the bounds of its pixels darker than 128, which is the
    // page's square.
    auto shown = [](const test::GrayImage& render) {
      const test::PixelBox mark = test::DarkBox(render, 128);
      return std::vector<int>{render.width, render.height, mark.left, mark.top, mark.right,
                              mark.bottom};
    };
    if (file.refused) {
      EXPECT_EQ(RaisedBy(context, [&] { PageGetVisibleBox(document, 0); }), file.refused);
      EXPECT_EQ(RaisedBy(context, [&] { PageGetClippedBox(document, 0, kTrimBox); }),
                file.refused);
      const std::string copy = scratch.File("copy.pdf");
      test::WriteFileBytes(copy, file.copyBytes);
      // A refusal holds if the two readers disagree on the source, or if either reader shows the
      // copy differently from the source.
      const bool copyDiffers =
          shown(test::RenderPage(copy, 1, 72)) != shown(renders[0]) ||
          shown(test::RenderPageMuPdf(copy, 1, 72)) != shown(renders[1]);
      EXPECT_TRUE(shown(renders[0]) != shown(renders[1]) || copyDiffers);
      continue;
    }
    const Rect visible = PageGetVisibleBox(document, 0);
    EXPECT_EQ((V{visible.left, visible.bottom, visible.right, visible.top}), file.shown);
    const Rect trim = PageGetClippedBox(document, 0, kTrimBox);
    EXPECT_EQ((V{trim.left, trim.bottom, trim.right, trim.top}), file.shown);
    const int left = static_cast<int>(file.shown[0]), bottom = static_cast<int>(file.shown[1]);
    const int right = static_cast<int>(file.shown[2]), top = static_cast<int>(file.shown[3]);
    // Image rows run downward from the top of the shown area, so the square's top edge in pixels
    // is top − kMarkHigh and its left edge is kMarkLow − left.
    const std::vector<int> expected = {right - left,           top - bottom,
                                       test::kMarkLow - left,  top - test::kMarkHigh,
                                       test::kMarkHigh - left, top - test::kMarkLow};
    EXPECT_EQ(shown(renders[0]), expected) << "Poppler";
    EXPECT_EQ(shown(renders[1]), expected) << "MuPDF";
    const std::string copy = scratch.File("copy.pdf");
    test::WriteFileBytes(copy, file.copyBytes);
    EXPECT_EQ(shown(test::RenderPage(copy, 1, 72)), expected) << "Poppler, copy";
    EXPECT_EQ(shown(test::RenderPageMuPdf(copy, 1, 72)), expected) << "MuPDF, copy";
  }
}

// Each writer's copy of a page whose boxes both readers agree on shows
// what the source shows, in both readers (a reference to no object that
// the copy writes as null included), is clean for qpdf and holds the
// page's text. One test per writer, as each renders every file twice.
class LoadedPageBoxCopyTest : public PagesTest,
                              public ::testing::WithParamInterface<test::Writer> {};

TEST_P(LoadedPageBoxCopyTest, ShowsAsTheSourceDoes) {
  const test::Writer& writer = GetParam();
  auto same = [](const test::GrayImage& a, const test::GrayImage& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
  };
  test::ScratchDir scratch;
  for (const test::PageBoxFile& file : test::PageBoxFiles()) {
    // Refused files have no single shown area to compare against, so they are skipped.
    if (file.refused) continue;
    SCOPED_TRACE(file.label);
    const std::string source = test::WriteFixture(scratch.path(), "source.pdf", file.bytes);
    const std::string text = test::RunCommand("pdftotext '" + source + "' - 2>/dev/null");
    // The source must hold the page text before its pdftotext output can serve as the baseline for
    // the copy.
    ASSERT_NE(text.find(test::kPageText), std::string::npos);
    DocFree(document);
    document = DocOpenFile(context, source.c_str());
    DocSetLinearized(document, writer.linearized);
    DocSetObjectStreams(document, writer.objectStreams);
    const std::string copy =
        test::WriteFixture(scratch.path(), "copy.pdf", test::SaveToString(document));
    // Any qpdf line that contains "warn", in any case, fails the check; clean output leaves grep
    // with nothing to print.
    EXPECT_EQ(test::RunCommand("qpdf --check '" + copy + "' 2>&1 | grep -i warn"), "");
    EXPECT_EQ(test::RunCommand("pdftotext '" + copy + "' - 2>/dev/null"), text);
    // The renders must match pixel for pixel, not only in size.
    EXPECT_TRUE(same(test::RenderPage(copy, 1, 72), test::RenderPage(source, 1, 72)))
        << "Poppler";
    EXPECT_TRUE(same(test::RenderPageMuPdf(copy, 1, 72), test::RenderPageMuPdf(source, 1, 72)))
        << "MuPDF";
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, LoadedPageBoxCopyTest, ::testing::ValuesIn(test::kWriters),
                         [](const ::testing::TestParamInfo<test::Writer>& info) {
                           std::string name = info.param.name;
                           // Test names may hold only letters, digits and underscores, so each
                           // space in the writer's name becomes '_'.
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

// The boxes as a reader clips them: the CropBox to the MediaBox, the other
// three to that visible area; whatever leaves no area falls back to the
// next larger one.
TEST_F(PagesTest, ClippedBoxesKeepToTheVisibleArea) {
  struct Case {
    const char* entries;
    std::vector<double> media, crop, bleed, trim, art;
  };
  using V = std::vector<double>;
  const std::vector<Case> cases = {
      {"", V{0, 0, 612, 792}, V{0, 0, 612, 792}, V{0, 0, 612, 792}, V{0, 0, 612, 792},
       V{0, 0, 612, 792}},
      {"/MediaBox [0 0 306 396] /CropBox [0 0 612 792]", V{0, 0, 306, 396}, V{0, 0, 306, 396},
       V{0, 0, 306, 396}, V{0, 0, 306, 396}, V{0, 0, 306, 396}},
      {"/MediaBox [306 396 0 0] /CropBox [250 300 50 100] /BleedBox [0 0 200 200] "
       "/TrimBox [300 300 400 400] /ArtBox [200 280 100 120]",
       V{0, 0, 306, 396}, V{50, 100, 250, 300}, V{50, 100, 200, 200}, V{50, 100, 250, 300},
       V{100, 120, 200, 280}},
  };
  std::vector<std::string> pages;
  for (const Case& test : cases) pages.push_back(test.entries);
  OpenPages(pages);
  auto expect = [&](uint32_t page, const Case& test) {
    const std::vector<V> expected = {test.media, test.crop, test.bleed, test.trim, test.art};
    for (uint32_t kind = kMediaBox; kind <= kArtBox; ++kind) {
      const Rect r = PageGetClippedBox(document, page, kind);
      EXPECT_EQ((V{r.left, r.bottom, r.right, r.top}), expected[kind]) << "kind " << kind;
    }
  };
  for (uint32_t page = 0; page < cases.size(); ++page) {
    SCOPED_TRACE(cases[page].entries);
    expect(page, cases[page]);
  }
  EXPECT_EQ(RaisedBy(context, [&] { PageGetClippedBox(document, 0, 5); }),
            err::kIllegalCosObject);

  // A CropBox that leaves no area inside the MediaBox gives the whole
  // MediaBox on a page the engine made: the page rather than nothing. On a
  // loaded page readers differ on it, and it is refused.
  struct Made {
    Rect crop;
    uint32_t kind;
    Rect box;
    Case clipped;
  };
  const V whole{0, 0, 306, 396};
  // Outside: the CropBox misses the MediaBox, so it becomes the whole MediaBox and the ArtBox
  // inside it stays. Without width: the CropBox spans 100 to 100, and the TrimBox {5, 5, 5, 5} has
  // no area either, so both fall back to the whole MediaBox.
  const std::vector<Made> made = {
      {Rect{400, 400, 612, 792}, kArtBox, Rect{10, 10, 20, 20},
       {"outside", whole, whole, whole, whole, V{10, 10, 20, 20}}},
      {Rect{100, 100, 100, 300}, kTrimBox, Rect{5, 5, 5, 5},
       {"without width", whole, whole, whole, whole, whole}},
  };
  OpenPages({"/MediaBox [0 0 306 396] /CropBox [400 400 612 792]",
             "/MediaBox [0 0 306 396] /CropBox [100 100 100 300]"});
  for (uint32_t page = 0; page < made.size(); ++page) {
    SCOPED_TRACE(made[page].clipped.entries);
    // The same CropBoxes on a loaded page raise kInvalidRectangle.
    EXPECT_EQ(RaisedBy(context, [&] { PageGetClippedBox(document, page, kCropBox); }),
              err::kInvalidRectangle);
  }
  DocFree(document);
  document = DocNew(context);
  for (uint32_t page = 0; page < made.size(); ++page) {
    SCOPED_TRACE(made[page].clipped.entries);
    // Each pass appends one page, so the loop index is also the new page's index.
    DocAppendPage(document, 306, 396);
    PageSetBox(document, page, kCropBox, made[page].crop);
    PageSetBox(document, page, made[page].kind, made[page].box);
    expect(page, made[page].clipped);
  }
}

// Only a number in the sane range counts; it is the page's own entry.
TEST_F(PagesTest, UserUnitOnlyWhenSane) {
  struct Case {
    const char* entries;
    double unit;
  };
  // Accepted values run from 0.001 to 75000; 0.0009, 0, negative values, 100000 and 1000000 fall
  // back to 1, as do names and arrays. A reference is resolved, so object 29 gives 2.5.
  const std::vector<Case> cases = {
      {"", 1},
      {"/UserUnit 3", 3},
      {"/UserUnit 0.5", 0.5},
      {"/UserUnit 29 0 R", 2.5},
      {"/UserUnit 75000", 75000},
      {"/UserUnit 0.001", 0.001},
      {"/UserUnit 0", 1},
      {"/UserUnit -2", 1},
      {"/UserUnit 0.0009", 1},
      {"/UserUnit 1000000", 1},
      {"/UserUnit 100000", 1},
      {"/UserUnit /Big", 1},
      {"/UserUnit [2]", 1},
  };
  std::vector<std::string> pages;
  for (const Case& test : cases) pages.push_back(test.entries);
  // The Pages node's /UserUnit 4 is not inherited: the page with no entry gets 1.
  OpenPages(pages, "/UserUnit 4", {{29, "2.5"}});
  for (uint32_t page = 0; page < cases.size(); ++page) {
    SCOPED_TRACE(cases[page].entries);
    EXPECT_DOUBLE_EQ(PageGetUserUnit(document, page), cases[page].unit);
  }
}

TEST_F(PagesTest, SetBoxesShowInPdfinfo) {
  test::ScratchDir scratch;
  // Page 1 sets nothing of its own and shows the MediaBox and CropBox inherited from the Pages
  // node.
  OpenPages({"", ""}, "/MediaBox [0 0 300 300] /CropBox [0 0 100 100]");
  PageSetBox(document, 0, kMediaBox, Rect{0, 0, 612, 792});
  const Rect crop{10.5, 20, 400, 500.25};
  // Sets the same kind of box as PageSetBox, but from a pointer to the rectangle.
  PageSetBoxByRef(document, 0, kCropBox, &crop);
  PageSetBox(document, 0, kBleedBox, Rect{5, 6, 7, 8});
  PageSetBox(document, 0, kTrimBox, Rect{11, 12, 300, 400});
  PageSetBox(document, 0, kArtBox, Rect{21, 22, 200, 300});
  PageSetBox(document, 0, 9, Rect{1, 1, 1, 1});
  const std::string path = scratch.File("boxes.pdf");
  test::WriteFileBytes(path, test::SaveToString(document));
  // pdfinfo's columns, with runs of blanks made single.
  std::string info;
  for (char c : test::RunCommand("pdfinfo -box -f 1 -l 2 " + path)) {
    // Keeps a blank only when it does not follow another blank, so "MediaBox:    0.00" becomes
    // "MediaBox: 0.00" whatever padding pdfinfo uses.
    if (c != ' ' || info.empty() || info.back() != ' ') info += c;
  }
  for (const char* line : {"Page 1 MediaBox: 0.00 0.00 612.00 792.00",
                           "Page 1 CropBox: 10.50 20.00 400.00 500.25",
                           "Page 1 BleedBox: 5.00 6.00 7.00 8.00",
                           "Page 1 TrimBox: 11.00 12.00 300.00 400.00",
                           "Page 1 ArtBox: 21.00 22.00 200.00 300.00",
                           "Page 2 MediaBox: 0.00 0.00 300.00 300.00",
                           "Page 2 CropBox: 0.00 0.00 100.00 100.00"}) {
    EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
  }
}

TEST_F(PagesTest, DecodingInPlaceDropsEveryFilterKey) {
  // "hello" as ASCIIHex, under the abbreviated keys and with parameters.
  OpenPages({"/Contents 20 0 R", "/Contents 21 0 R"}, "",
            {{20, test::StreamBody("/F /AHx /DP << /Predictor 1 >> /Other 1", "68656c6c6f>")},
             {21, test::StreamBody("/Filter [/AHx] /DecodeParms [null]", "zz>")}});
  CosObject* stream = PageGetContentStream(document, 0, 0);
  PageDecodeContent(stream);
  // /F and /DP are dropped together with the filter, the unrelated /Other stays, and /Length
  // becomes the decoded size.
  EXPECT_EQ(test::WrittenText(stream), "<</Other 1/Length 5>>stream\r\nhello\nendstream");
  EXPECT_EQ(CosStreamIsFiltered(stream), 0);
  // A decoding error leaves the stream as it was.
  CosObject* broken = PageGetContentStream(document, 1, 0);
  const std::string before = test::WrittenText(broken);
  EXPECT_NE(RaisedBy(context, [&] { PageDecodeContent(broken); }), 0u);
  EXPECT_EQ(test::WrittenText(broken), before);
}

TEST_F(PagesTest, OwnResourcesReplaceInheritedOnes) {
  // Page 0 inherits /Resources from the Pages node, page 1 holds its own dictionary, and page 2
  // holds an integer.
  OpenPages({"", "/Resources << /Font << >> >>", "/Resources 7"},
            "/Resources << /XObject << /X 29 0 R >> >>",
            {{29, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "")}});
  CosObject* resources = PageUseOwnResources(document, 0);
  EXPECT_EQ(test::WrittenText(resources), "<</XObject<</X 29 0 R>>>>");
  EXPECT_EQ(CosDictGet(DocGetPageDict(document, 0), Name("Resources")), resources);
  // What the page now holds is not put back when inherited attributes are
  // pushed down for a linearized save.
  CosDictPut(resources, Name("Mine"), CosNewInteger(document, 0, 1));
  // Pushing inherited attributes down keeps the page's own /Resources, including the added /Mine,
  // rather than putting the node's value back.
  DocPushInheritedAttributes(document);
  EXPECT_EQ(test::WrittenText(CosDictGet(DocGetPageDict(document, 0), Name("Resources"))),
            "<</XObject<</X 29 0 R>>/Mine 1>>");
  // A page that already holds a dictionary gets that dictionary back unchanged.
  EXPECT_EQ(test::WrittenText(PageUseOwnResources(document, 1)), "<</Font<<>>>>");
  // A /Resources entry that is not a dictionary is replaced by an empty dictionary, not by the
  // inherited one.
  EXPECT_EQ(test::WrittenText(PageUseOwnResources(document, 2)), "<<>>");
}

}  // namespace
}  // namespace tavex
