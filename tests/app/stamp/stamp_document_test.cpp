#include "app/stamp/stamp_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/common/exception.h"
#include "app/objects/pdf_document.h"
#include "app/objects/pdf_library.h"
#include "app/objects/pdf_page.h"
#include "app/objects/pdf_paint_box.h"
#include "app_test_support.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace vantrel {
namespace {

using tavex::test::PdfBuild;
using tavex::test::RunCommand;
using tavex::test::ScratchDir;
using Box = test::Render::Box;

// Pages of 600 x 800 points whose crop box [50 100 550 700] does not start
// at 0, one per rotation; each shows a black square near its lower-left
// crop corner.
std::string RotatedPages(const std::vector<int>& rotations) {
  PdfBuild build;
  std::string kids;
  build.objects.push_back({1, "<< /Type /Catalog /Pages 2 0 R >>"});
  build.objects.push_back({3, tavex::test::StreamBody("", "0 g 60 110 20 20 re f\n")});
  int number = 4;
  for (int rotation : rotations) {
    build.objects.push_back({number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] "
                                     "/CropBox [550 700 50 100] /Rotate " +
                                         std::to_string(rotation) + " /Contents 3 0 R >>"});
    kids += std::to_string(number++) + " 0 R ";
  }
  build.objects.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                  std::to_string(rotations.size()) + " >>"});
  return tavex::test::BuildPdf(build);
}

// Stamps the file in place through the object layer, as the worker does.
void Stamp(const std::string& path, TWorkOption& option) {
  TPDFLibrary library;
  TPDFDocument document(library);
  document.LoadFromFile(path);
  TProcessPDFThread thread({nullptr, nullptr, nullptr, nullptr});
  ASSERT_TRUE(StampDocument(library, document, option, thread));
  document.SaveToFile(path + ".tmp");
  document.Close();
  ASSERT_EQ(std::rename((path + ".tmp").c_str(), path.c_str()), 0);
}

int QpdfCheck(const std::string& path) {
  int status = 0;
  RunCommand("qpdf --check '" + path + "' >/dev/null 2>&1", &status);
  return status;
}

struct UserRect {
  double left, bottom, right, top;
};

// A rectangle of the displayed crop box [50 100 550 700] (top-down, from
// its top-left corner) in user space, for a page turned clockwise.
UserRect ToUserSpace(int rotation, double left, double top, double right, double bottom) {
  switch (rotation) {
    case 90: return {50 + top, 100 + left, 50 + bottom, 100 + right};
    case 180: return {550 - right, 100 + top, 550 - left, 100 + bottom};
    case 270: return {550 - bottom, 700 - right, 550 - top, 700 - left};
    default: return {50 + left, 700 - bottom, 50 + right, 700 - top};
  }
}

std::string Line(const std::vector<double>& numbers) {
  std::string line;
  char text[32];
  for (double number : numbers) {
    std::snprintf(text, sizeof text, "%g", number);
    line += (line.empty() ? "" : " ") + std::string(text);
  }
  return line;
}

// Where the picture shows in a render: all of it (red or blue), and its
// blue top-left quarter, which tells which way up it is.
Box PictureBox(const test::Render& render) {
  return render.Find([&](int x, int y) { return render.IsRed(x, y) || render.IsBlue(x, y); });
}
Box MarkBox(const test::Render& render) {
  return render.Find([&](int x, int y) { return render.IsBlue(x, y); });
}

// Every page of the file in each reader, in the order of kReaders.
std::vector<std::vector<test::Render>> RenderInEachReader(const std::string& path,
                                                          int dpi = 72) {
  std::vector<std::vector<test::Render>> renders;
  for (test::Reader reader : test::kReaders) {
    renders.push_back(test::RenderPages(path, "", reader, dpi));
  }
  return renders;
}

// A 100 x 50 point picture at one of the nine positions, moved 10 points
// inwards from the sides it touches.
TWorkOption AtPosition(int position) {
  TWorkOption option;
  option.Bitmap = test::MarkedPicture(100, 50);
  option.Width = 100;
  option.Height = 50;
  option.Position = position;
  const int column = position % 3, row = position / 3;
  option.OffsetX = column == 0 ? 10 : column == 2 ? -10 : 0;
  option.OffsetY = row == 0 ? 10 : row == 2 ? -10 : 0;
  return option;
}

// Nine positions x four rotations over a crop box away from the origin,
// with 10-point margins pointing inwards: the picture covers the expected
// rectangle of the page as displayed, is upright, and lies under a link
// to the job's address. Page 4p + r is
// stamped at position p on rotation r.
TEST(StampDocumentTest, PositionsOnRotatedPages) {
  ScratchDir scratch;
  const std::vector<int> rotations = {0, 90, 180, 270};
  std::vector<int> pages;
  for (int position = 0; position < 9; ++position) {
    pages.insert(pages.end(), rotations.begin(), rotations.end());
  }
  const std::string path = scratch.File("positions.pdf");
  tavex::test::WriteFileBytes(path, RotatedPages(pages));
  for (int position = 0; position < 9; ++position) {
    TWorkOption option = AtPosition(position);
    option.URL = "https://example.com/stamp?position=" + std::to_string(position);
    option.PageSelection = 2;
    option.FromPage = 4 * position + 1;
    option.ToPage = 4 * position + 4;
    Stamp(path, option);
  }
  EXPECT_EQ(QpdfCheck(path), 0);
  const std::vector<std::vector<test::Render>> renders = RenderInEachReader(path);
  const std::string links = RunCommand("python3 '" VANTREL_SOURCE_DIR
                                       "/tests/app/stamp/link_rects.py' '" + path + "'");
  // pdfinfo's lines, with runs of blanks as one.
  std::string urls;
  for (char c : RunCommand("pdfinfo -url '" + path + "'")) {
    if (c != ' ' || (!urls.empty() && urls.back() != ' ' && urls.back() != '\n')) urls += c;
  }
  for (size_t page = 0; page < pages.size(); ++page) {
    const int position = static_cast<int>(page / 4), rotation = pages[page];
    SCOPED_TRACE("position " + std::to_string(position) + ", rotation " +
                 std::to_string(rotation));
    const bool turned = rotation % 180 != 0;
    const int width = turned ? 600 : 500, height = turned ? 500 : 600;
    const int column = position % 3, row = position / 3;
    const int left = column == 0 ? 10 : column == 1 ? (width - 100) / 2 : width - 110;
    const int top = row == 0 ? 10 : row == 1 ? (height - 50) / 2 : height - 60;
    for (size_t reader = 0; reader < renders.size(); ++reader) {
      SCOPED_TRACE(test::ReaderName(test::kReaders[reader]));
      ASSERT_EQ(renders[reader].size(), pages.size());
      const test::Render& render = renders[reader][page];
      ASSERT_EQ(render.width, width);
      ASSERT_EQ(render.height, height);
      EXPECT_PRED2(test::NearlyEqual, PictureBox(render), (Box{left, top, left + 100, top + 50}));
      EXPECT_PRED2(test::NearlyEqual, MarkBox(render), (Box{left, top, left + 50, top + 25}));
    }
    // The link covers the picture: its rectangle in user space is the
    // displayed one turned back through the page's rotation.
    const std::string url = "https://example.com/stamp?position=" + std::to_string(position);
    const UserRect link = ToUserSpace(rotation, left, top, left + 100, top + 50);
    EXPECT_NE(links.find(Line({static_cast<double>(page + 1), link.left, link.bottom, link.right,
                               link.top}) + " " + url + "\n"),
              std::string::npos)
        << links;
    EXPECT_NE(urls.find("\n" + std::to_string(page + 1) + " Annotation " + url + "\n"),
              std::string::npos)
        << urls;
  }
}

// The decoded data of a page's content streams, read back through the
// object layer, with runs of line ends as one: a canvas opened on earlier
// content starts on a line of its own.
std::vector<std::string> PageContents(const std::string& path, int pageIndex) {
  TPDFLibrary library;
  TPDFDocument document(library);
  document.LoadFromFile(path);
  TPDFPage& page = *document.GetPage(pageIndex);
  std::vector<std::string> contents;
  for (int n = 0; n < page.GetContentCount(); ++n) {
    const std::string data = test::CanvasText(*page.GetPaintBox(n));
    std::string squeezed;
    for (char c : data) {
      if (c != '\n' || squeezed.empty() || squeezed.back() != '\n') squeezed += c;
    }
    contents.push_back(squeezed);
  }
  return contents;
}

// "q", the placement, the image and "Q", as the canvas draws a picture.
bool IsImageDrawing(const std::string& text) {
  return text.rfind("q\n", 0) == 0 && text.find(" cm\n/") != std::string::npos &&
         text.size() > 9 && text.compare(text.size() - 6, 6, " Do\nQ\n") == 0;
}

// A picture 20 points square, stamped in front of the page's content or
// behind it.
TWorkOption TwentyPointPicture(bool front) {
  TWorkOption option;
  option.Bitmap = test::MarkedPicture(20, 20);
  option.Compression = 1;
  option.Width = option.Height = 20;
  option.BringToFront = front;
  return option;
}

// One stream results whatever the page had: the old streams each followed
// by an end of line between "q" and "Q", the picture before them (back)
// or after them (front), at the top-left corner in both readers.
TEST(StampDocumentTest, FrontAndBackOverEarlierStreams) {
  ScratchDir scratch;
  PdfBuild build;
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] >>"},
      {3, "<< /Type /Page /Parent 2 0 R >>"},
      {4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"},
      {5, "<< /Type /Page /Parent 2 0 R /Contents [6 0 R 7 0 R 8 0 R] >>"},
      {6, tavex::test::StreamBody("", "0 g")},
      {7, tavex::test::StreamBody("", "10 10 m")},
      {8, tavex::test::StreamBody("", "20 20 l S")},
  };
  const std::vector<std::string> earlier = {"", "q\n0 g\nQ\n",
                                            "q\n0 g\n10 10 m\n20 20 l S\nQ\n"};
  for (bool front : {false, true}) {
    SCOPED_TRACE(front ? "front" : "back");
    const std::string path = scratch.File(front ? "front.pdf" : "back.pdf");
    tavex::test::WriteFileBytes(path, tavex::test::BuildPdf(build));
    TWorkOption option = TwentyPointPicture(front);
    Stamp(path, option);
    EXPECT_EQ(QpdfCheck(path), 0);
    // Without a web address, no link.
    EXPECT_EQ(RunCommand("python3 '" VANTREL_SOURCE_DIR "/tests/app/stamp/link_rects.py' '" +
                         path + "'"),
              "");
    for (int page = 0; page < 3; ++page) {
      const std::vector<std::string> contents = PageContents(path, page);
      ASSERT_EQ(contents.size(), 1u);
      const std::string wrapped = page == 0 ? "q\nQ\n" : earlier[page];
      const std::string& text = contents[0];
      ASSERT_GT(text.size(), wrapped.size());
      if (front) {
        EXPECT_EQ(text.substr(0, wrapped.size()), wrapped);
        EXPECT_TRUE(IsImageDrawing(text.substr(wrapped.size()))) << text;
      } else {
        EXPECT_EQ(text.substr(text.size() - wrapped.size()), wrapped);
        EXPECT_TRUE(IsImageDrawing(text.substr(0, text.size() - wrapped.size()))) << text;
      }
    }
    const std::vector<std::vector<test::Render>> renders = RenderInEachReader(path);
    for (size_t reader = 0; reader < renders.size(); ++reader) {
      SCOPED_TRACE(test::ReaderName(test::kReaders[reader]));
      ASSERT_EQ(renders[reader].size(), 3u);
      for (const test::Render& render : renders[reader]) {
        EXPECT_PRED2(test::NearlyEqual, PictureBox(render), (Box{0, 0, 20, 20}));
      }
    }
  }
}

// All, the first, a range, and a range running past the end: only the
// chosen pages change; the others render as before.
TEST(StampDocumentTest, PageSelections) {
  ScratchDir scratch;
  PdfBuild build;
  build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                   {2, "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] /Count 5 "
                       "/MediaBox [0 0 100 100] >>"},
                   {3, tavex::test::StreamBody("", "0 g 40 40 20 20 re f\n")}};
  for (int number = 4; number <= 8; ++number) {
    build.objects.push_back({number, "<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>"});
  }
  const std::string original = scratch.File("original.pdf");
  tavex::test::WriteFileBytes(original, tavex::test::BuildPdf(build));
  const std::vector<std::vector<test::Render>> before = RenderInEachReader(original);
  struct Case {
    int selection, from, to;
    std::vector<bool> stamped;
  };
  const std::vector<Case> cases = {
      {0, 1, 1, {true, true, true, true, true}},
      {1, 1, 1, {true, false, false, false, false}},
      {2, 2, 3, {false, true, true, false, false}},
      {2, 5, 9, {false, false, false, false, true}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.selection) + " " + std::to_string(test.from) + "-" +
                 std::to_string(test.to));
    const std::string path = scratch.File("selection.pdf");
    tavex::test::WriteFileBytes(path, tavex::test::BuildPdf(build));
    TWorkOption option;
    option.Bitmap = test::MarkedPicture(10, 10);
    option.Compression = 1;
    option.Width = option.Height = 10;
    option.PageSelection = test.selection;
    option.FromPage = test.from;
    option.ToPage = test.to;
    Stamp(path, option);
    EXPECT_EQ(QpdfCheck(path), 0);
    const std::vector<std::vector<test::Render>> after = RenderInEachReader(path);
    for (size_t reader = 0; reader < after.size(); ++reader) {
      SCOPED_TRACE(test::ReaderName(test::kReaders[reader]));
      ASSERT_EQ(after[reader].size(), 5u);
      for (size_t page = 0; page < 5; ++page) {
        const test::Render& render = after[reader][page];
        if (test.stamped[page]) {
          EXPECT_PRED2(test::NearlyEqual, PictureBox(render), (Box{0, 0, 10, 10}))
              << "page " << page + 1;
        } else {
          EXPECT_EQ(render.pixels, before[reader][page].pixels) << "page " << page + 1;
        }
      }
    }
  }
}

// A file loaded through the object layer, as the worker loads it, with a
// picture of 10 points to stamp.
struct LoadedForStamping {
  explicit LoadedForStamping(const std::string& path) {
    document.LoadFromFile(path);
    thread.FileName = path;
    option.Bitmap = test::MarkedPicture(10, 10);
    option.Width = option.Height = 10;
  }
  // Stamps with the option, which must leave the file as it is: the notice
  // that says so ("stamped" where none came), with no object added.
  std::string NoticeLeavingItAsItIs() {
    const uint32_t objects = document.Handle()->xrefCount;
    std::string notice = "stamped";
    try {
      StampDocument(library, document, option, thread);
    } catch (const EFileLeftAsItIs& left) {
      notice = left.what();
    }
    EXPECT_EQ(document.Handle()->xrefCount, objects);
    return notice;
  }

  TPDFLibrary library;
  TPDFDocument document{library};
  TProcessPDFThread thread{{nullptr, nullptr, nullptr, nullptr}};
  TWorkOption option;
};

// A range with no page in the document: nothing is added to it, and the
// routine says, with the file's name, that it is left as it is.
TEST(StampDocumentTest, ARangeWithNoPageInTheDocument) {
  ScratchDir scratch;
  const std::string path = scratch.File("one.pdf");
  test::WriteSamplePdf(path);
  for (const auto& [from, to] : {std::pair{2, 2}, std::pair{50, 60}}) {
    const std::string range = std::to_string(from) + "-" + std::to_string(to);
    SCOPED_TRACE(range);
    LoadedForStamping loaded(path);
    loaded.option.PageSelection = 2;
    loaded.option.FromPage = from;
    loaded.option.ToPage = to;
    EXPECT_EQ(loaded.NoticeLeavingItAsItIs(),
              path + " has no page in the range " + range + "; left as it is");
    EXPECT_EQ(loaded.document.GetPage(0)->GetContentCount(), 1);
  }
}

// A document without pages, whether its tree is empty or lists itself as
// its only kid: nothing is added to it, whatever the selection, and the
// routine says, with the file's name, that it is left as it is.
TEST(StampDocumentTest, ADocumentWithoutPages) {
  ScratchDir scratch;
  for (const char* kids : {"[]", "[2 0 R]"}) {
    PdfBuild build;
    build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, std::string("<< /Type /Pages /Kids ") + kids + " /Count 1 >>"}};
    const std::string path = scratch.File("pageless.pdf");
    tavex::test::WriteFileBytes(path, tavex::test::BuildPdf(build));
    for (int selection = 0; selection < 3; ++selection) {
      SCOPED_TRACE(std::string(kids) + ", selection " + std::to_string(selection));
      LoadedForStamping loaded(path);
      loaded.option.PageSelection = selection;
      loaded.option.FromPage = 1;
      loaded.option.ToPage = 1;
      EXPECT_EQ(loaded.NoticeLeavingItAsItIs(), path + " has no page; left as it is");
    }
  }
}

// The "Compression" list index by the picture's depth: "CCITT", "JBIG2",
// "Flate" for a 1-bit picture, "Jpeg" and "Flate" for colour; each black
// picture shows at the top-left corner in both readers.
TEST(StampDocumentTest, CompressionByPictureDepth) {
  ScratchDir scratch;
  struct Case {
    uint16_t bits;
    int index;
    const char* encoding;  // as pdfimages -list names it
  };
  const std::vector<Case> cases = {
      {1, 0, "ccitt"}, {1, 1, "jbig2"}, {1, 2, "image"}, {24, 0, "jpeg"}, {24, 1, "image"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.bits) + " bits, index " + std::to_string(test.index));
    const std::string path = scratch.File("c.pdf");
    test::WriteSamplePdf(path);
    TWorkOption option;
    option.Bitmap.reset(BitmapCreate(16, 16, test.bits));
    option.Width = option.Height = 16;
    option.Compression = test.index;
    Stamp(path, option);
    const std::string list = RunCommand("pdfimages -list '" + path + "' | tail -1");
    EXPECT_NE(list.find(test.encoding), std::string::npos) << list;
    const std::vector<std::vector<test::Render>> renders = RenderInEachReader(path);
    for (size_t reader = 0; reader < renders.size(); ++reader) {
      SCOPED_TRACE(test::ReaderName(test::kReaders[reader]));
      ASSERT_EQ(renders[reader].size(), 1u);
      const test::Render& render = renders[reader][0];
      EXPECT_PRED2(test::NearlyEqual,
                   render.Find([&](int x, int y) { return render.IsBlack(x, y); }),
                   (Box{0, 0, 16, 16}));
    }
  }
}

std::string Repeated(const std::string& line, uint32_t count) {
  std::string text;
  for (uint32_t n = 0; n < count; ++n) text += line;
  return text;
}

// Runs of line ends as one, as PageContents gives the data.
std::string Squeezed(const std::string& text) {
  std::string squeezed;
  for (char c : text) {
    if (c != '\n' || squeezed.empty() || squeezed.back() != '\n') squeezed += c;
  }
  return squeezed;
}

using ReaderRenders = std::vector<std::vector<test::Render>>;

ReaderRenders RenderVisibleBoxes(const std::string& path) { return RenderInEachReader(path); }

// Every page of the file in each reader over its whole MediaBox: a copy
// without CropBox entries is rendered.
ReaderRenders RenderMediaBoxes(const std::string& path) {
  const std::string whole = path + ".whole.pdf";
  RunCommand("/usr/bin/python3 -c 'import sys, pypdf\n"
             "writer = pypdf.PdfWriter()\n"
             "for page in pypdf.PdfReader(sys.argv[1]).pages:\n"
             "  writer.add_page(page).pop(\"/CropBox\", None)\n"
             "writer.write(sys.argv[2])' '" +
             path + "' '" + whole + "'");
  return RenderInEachReader(whole);
}

// Renders the built file in each reader, then stamps one copy behind the
// page's content and one in front, a 20-point picture at the top-right
// corner of the CropBox each time; `check` gets each copy with the renders
// from before and after stamping.
void StampAtTopRightBothWays(
    const PdfBuild& build,
    const std::function<void(const std::string& path, bool front, const ReaderRenders& before,
                             const ReaderRenders& after)>& check,
    const std::function<ReaderRenders(const std::string& path)>& render = RenderVisibleBoxes) {
  ScratchDir scratch;
  const std::string original = scratch.File("original.pdf");
  tavex::test::WriteFileBytes(original, tavex::test::BuildPdf(build));
  const ReaderRenders before = render(original);
  for (bool front : {false, true}) {
    SCOPED_TRACE(front ? "front" : "back");
    const std::string path = scratch.File(front ? "front.pdf" : "back.pdf");
    tavex::test::WriteFileBytes(path, tavex::test::BuildPdf(build));
    TWorkOption option = TwentyPointPicture(front);
    option.Position = 2;
    Stamp(path, option);
    check(path, front, before, render(path));
  }
}

// The warnings of qpdf --check but for the faults of old content, which
// stamping keeps as they were.
std::string QpdfWarningsBesideContent(const std::string& path) {
  return RunCommand("qpdf --check '" + path + "' 2>&1 | grep -i warn | "
                    "grep -v '(content, offset [0-9]*)' | grep -v 'with warnings'");
}

// On a page 100 points square whose source shows a black square: the
// picture upright at the top-right corner, and the rest of the page as the
// reader drew the source, but for a pixel round the picture (the readers
// round its edges) and the unsettled box.
void ExpectPictureAtTopRight(const test::Render& source, const test::Render& render,
                             const Box& unsettled = {}) {
  EXPECT_PRED2(test::NearlyEqual, PictureBox(render), (Box{80, 0, 100, 20}));
  EXPECT_PRED2(test::NearlyEqual, MarkBox(render), (Box{80, 0, 90, 10}));
  EXPECT_TRUE(source.IsBlack(10, 60) && source.IsBlack(39, 89));
  EXPECT_TRUE(test::SameOutside(render, source, {Box{79, 0, 100, 21}, unsettled}));
}

// Old content whose "q" and "Q" do not pair up, as files carry it: after
// stamping, in front and behind, the picture shows at its place in both
// readers and the page's own drawing (a black square) is where the source
// has it. The content gets one "q" more in front for each unmatched "Q"
// and one "Q" more after it for each open "q", counted over the streams as
// one sequence, without the "q" and "Q" of strings, comments, names and
// inline image data.
TEST(StampDocumentTest, UnbalancedContentKeepsThePictureInPlace) {
  struct Case {
    const char* label;
    std::vector<int> streams;  // indices into the streams below
    uint32_t unmatchedRestores, openSaves;
  };
  const std::vector<std::string> streams = {
      "q 0 g 10 10 30 30 re f Q Q",
      "q 0 g 10 10 30 30 re f Q Q Q Q",
      "2 0 0 2 0 0 cm q 0 g 5 5 15 15 re f",
      "0 g 10 10 30 30 re f Q",
      "q 0 g 10 10 30 30 re f % Q Q\nBT 3 Tr /F1 10 Tf 10 50 Td (Q\\) q \\(Q) Tj ET "
      "/Q BMC 20 0 0 5 10 70 cm BI /W 3 /H 1 /BPC 8 /CS /G ID Q q\nEI EMC Q",
      "q 0 g 10 10 30 30 re f BT 3 Tr /F1 10 Tf 10 50 Td (Q",
      " q) Tj ET Q Q",
  };
  const std::vector<Case> cases = {
      {"one Q too many", {0}, 1, 0},
      {"three Q too many", {1}, 3, 0},
      {"q left open", {2}, 0, 1},
      {"a stream listed twice", {3, 3}, 2, 0},
      {"q and Q in a comment, a string, a name and an inline image", {4}, 0, 0},
      {"a string split across two streams", {5, 6}, 1, 0},
  };
  PdfBuild build;
  build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                   {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
  for (size_t n = 0; n < streams.size(); ++n) {
    build.objects.push_back({static_cast<int>(10 + n), tavex::test::StreamBody("", streams[n])});
  }
  std::string kids;
  for (size_t page = 0; page < cases.size(); ++page) {
    std::string contents;
    for (int stream : cases[page].streams) contents += std::to_string(10 + stream) + " 0 R ";
    const int number = static_cast<int>(20 + page);
    build.objects.push_back(
        {number, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> "
                 "/Contents [" + contents + "] >>"});
    kids += std::to_string(number) + " 0 R ";
  }
  build.objects.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                  std::to_string(cases.size()) + " /MediaBox [0 0 100 100] >>"});
  StampAtTopRightBothWays(build, [&](const std::string& path, bool front,
                                      const ReaderRenders& before, const ReaderRenders& after) {
    EXPECT_EQ(QpdfCheck(path), 0);
    for (size_t page = 0; page < cases.size(); ++page) {
      const Case& test = cases[page];
      SCOPED_TRACE(test.label);
      std::string old;
      for (int stream : test.streams) old += streams[stream] + "\n";
      const std::string wrapped =
          Squeezed(Repeated("q\n", test.unmatchedRestores + 1) + old +
                   Repeated("Q\n", test.openSaves + 1));
      const std::vector<std::string> contents = PageContents(path, static_cast<int>(page));
      ASSERT_EQ(contents.size(), 1u);
      const std::string& text = contents[0];
      ASSERT_GT(text.size(), wrapped.size());
      const size_t at = front ? 0 : text.size() - wrapped.size();
      EXPECT_EQ(text.substr(at, wrapped.size()), wrapped);
      for (size_t reader = 0; reader < after.size(); ++reader) {
        SCOPED_TRACE(test::ReaderName(test::kReaders[reader]));
        ASSERT_EQ(after[reader].size(), cases.size());
        ExpectPictureAtTopRight(before[reader][page], after[reader][page]);
      }
    }
  });
}

// Old content that a reader does not draw to its end, as files carry it:
// content that ends inside a construct (which would take in the picture
// drawn after it), and content with an operator short of operands (where
// Poppler stops drawing) or with a hundred keywords that are no operators
// (where MuPDF stops). After stamping, in front and behind, the picture
// shows at its place in both readers, and the rest of the page is as that
// reader drew the source: what it drew before the fault (a black square)
// and, where it drew on, what comes after it (a second square).
TEST(StampDocumentTest, ContentAReaderDoesNotDrawToItsEnd) {
  const std::string square = "0 g 10 10 30 30 re f\n";
  const std::string after = "\n0 g 50 10 20 20 re f";
  // An inline image of zeros that its Decode array paints white.
  const std::string image = "q 10 0 0 10 60 50 cm BI /W 4 /H 1 /BPC 8 /CS /G /D [1 0] ID ";
  struct Case {
    const char* label;
    std::string content;
    // Where the readers fill missing data each their own way (Poppler
    // black, MuPDF white), which the closing supplies.
    Box unsettled = {};
  };
  const std::vector<Case> cases = {
      {"an array", "[ /oops"},
      {"a dictionary after a key", "/P << /oops"},
      {"a dictionary whose key takes \">>\" for its value", "/P << /a >> BDC" + after + " EMC"},
      {"a string in a text object", "BT /F1 10 Tf 10 50 Td (oops"},
      {"a string with nested parentheses and a backslash", "(a(b\\"},
      {"a hexadecimal string", "<0a1"},
      {"inline image data cut short", image + std::string("\0", 1), {59, 39, 71, 51}},
      {"inline image data without its end mark", image + std::string("\0\0\0\0", 4)},
      {"filtered inline image data", image.substr(0, image.size() - 3) + "/F /AHx ID 00"},
      {"an inline image's dictionary", "BI /W 4 /H"},
      {"a text object in clipping mode", "BT /F1 10 Tf 7 Tr"},
      {"a compatibility section", "BX"},
      {"optional content switched off", "/OC /Off BDC"},
      {"a font size without its font", "BT 24 Tf ET" + after},
      {"a graphics state without its slash", "EGS9 gs" + after},
      {"a shading without its name", "sh" + after},
      {"a rectangle short of a number", "60 10 20 re f" + after},
      {"a hundred keywords that are no operators", Repeated("oops ", 100) + after},
  };
  PdfBuild build;
  build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R] "
                       "/D << /OFF [4 0 R] >> >> >>"},
                   {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                   {4, "<< /Type /OCG /Name (Off) >>"}};
  std::string kids;
  for (size_t page = 0; page < cases.size(); ++page) {
    const int number = static_cast<int>(10 + 2 * page);
    build.objects.push_back(
        {number, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> "
                 "/ExtGState << /EGS9 << /LW 2 >> >> /Properties << /Off 4 0 R >> >> "
                 "/Contents " + std::to_string(number + 1) + " 0 R >>"});
    build.objects.push_back(
        {number + 1, tavex::test::StreamBody("", square + cases[page].content)});
    kids += std::to_string(number) + " 0 R ";
  }
  build.objects.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                  std::to_string(cases.size()) + " /MediaBox [0 0 100 100] >>"});
  StampAtTopRightBothWays(build, [&](const std::string& path, bool,
                                      const ReaderRenders& before, const ReaderRenders& after) {
    // qpdf finds the old content's faults, kept as they were, and nothing
    // else.
    EXPECT_EQ(QpdfWarningsBesideContent(path), "");
    for (size_t reader = 0; reader < after.size(); ++reader) {
      SCOPED_TRACE(test::ReaderName(test::kReaders[reader]));
      ASSERT_EQ(before[reader].size(), cases.size());
      ASSERT_EQ(after[reader].size(), cases.size());
      for (size_t page = 0; page < cases.size(); ++page) {
        SCOPED_TRACE(cases[page].label);
        ExpectPictureAtTopRight(before[reader][page], after[reader][page],
                                cases[page].unsettled);
      }
    }
  });
}

// Old content that the readers read differently, in two content streams:
// a number run into letters in the first, which Poppler reads as the
// number and an operator (that saves, restores, or lacks operands, where
// Poppler stops) and MuPDF as one unknown word; and inline image data cut
// short at the end of the second, which MuPDF does not draw and Poppler
// draws from the bytes there are. The CropBox leaves out the MediaBox's
// left and bottom edges, where the page draws too, and the renders show
// the whole MediaBox. After stamping, in front and behind, the picture
// shows whole at the CropBox's top-right corner in both readers, and every
// other pixel is as that reader drew the source.
TEST(StampDocumentTest, ContentTheReadersReadDifferently) {
  const std::string square = "0 g 50 10 20 20 re f";
  // Inline images of 30 x 30 points whose data stops after three bytes.
  const std::string image = "q 30 0 0 30 45 45 cm BI /W 30 /H 30 /BPC 8 ";
  const std::string cutShort = std::string(" ID \0\0\0", 7);
  struct Case {
    const char* label;
    std::string first, second;
  };
  const std::vector<Case> cases = {
      {"a save after a number", "0.2 0 0 0.2 0 0 cm 1q", square},
      {"a restore after a number", "q 0.2 0 0 0.2 0 0 cm 1Q", square},
      {"a save after a sign, a restore after a point, a save after a point",
       "-q 0.5 0 0 0.5 0 0 cm .Q 0.5 0 0 0.5 0 0 cm .q", square},
      {"a save after a plus", "0.5 0 0 0.5 0 0 cm +q", square},
      {"a rectangle short of numbers", "0 0re f", square},
      {"a move short of a number", "10m", square},
      {"a transformation short of numbers", "1cm", square},
      {"grey inline image data cut short", "", image + "/CS /G" + cutShort},
      {"palette inline image data cut short", "",
       image + "/CS [/I /RGB 1 <00ff00 ffff00>]" + cutShort},
  };
  PdfBuild build;
  build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  std::string kids;
  for (size_t page = 0; page < cases.size(); ++page) {
    const int number = static_cast<int>(10 + 3 * page);
    build.objects.push_back(
        {number, "<< /Type /Page /Parent 2 0 R /CropBox [20 20 100 100] /Contents [" +
                     std::to_string(number + 1) + " 0 R " + std::to_string(number + 2) +
                     " 0 R] >>"});
    build.objects.push_back({number + 1, tavex::test::StreamBody(
                                             "", "0 g 10 10 30 30 re f\n" + cases[page].first)});
    build.objects.push_back({number + 2, tavex::test::StreamBody("", cases[page].second)});
    kids += std::to_string(number) + " 0 R ";
  }
  build.objects.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                  std::to_string(cases.size()) + " /MediaBox [0 0 100 100] >>"});
  StampAtTopRightBothWays(
      build,
      [&](const std::string& path, bool, const ReaderRenders& before,
          const ReaderRenders& after) {
        EXPECT_EQ(QpdfWarningsBesideContent(path), "");
        for (size_t reader = 0; reader < after.size(); ++reader) {
          SCOPED_TRACE(test::ReaderName(test::kReaders[reader]));
          ASSERT_EQ(before[reader].size(), cases.size());
          ASSERT_EQ(after[reader].size(), cases.size());
          for (size_t page = 0; page < cases.size(); ++page) {
            SCOPED_TRACE(cases[page].label);
            ExpectPictureAtTopRight(before[reader][page], after[reader][page]);
          }
        }
      },
      RenderMediaBoxes);
}

// The reference box as a reader shows it (clipped to the CropBox clipped to
// the MediaBox, corners in any order) and the page's UserUnit: a picture of
// 36 x 18 points lands where the table says in user space, as the link's
// Rect, and in both readers' renders. Poppler draws every page at one point
// to the unit, MuPDF at the UserUnit.
TEST(StampDocumentTest, PlacedInTheBoxAReaderShows) {
  struct Case {
    const char* label;
    const char* entries;
    int relativeTo, position;
    float offset;            // points, towards the inside
    UserRect visible;        // what the readers show
    int rotation;            // clockwise degrees
    double unit;             // the UserUnit as MuPDF draws it
    UserRect expected;       // the picture and the link in user space
  };
  const std::vector<Case> cases = {
      {"CropBox larger than the MediaBox", "/MediaBox [0 0 306 396] /CropBox [0 0 612 792]", 0,
       8, 9, {0, 0, 306, 396}, 0, 1, {261, 9, 297, 27}},
      {"CropBox partly outside the MediaBox",
       "/MediaBox [0 0 306 396] /CropBox [100 100 350 300]", 0, 2, 9, {100, 100, 306, 300}, 0, 1,
       {261, 273, 297, 291}},
      {"boxes with their corners swapped", "/MediaBox [306 396 0 0] /CropBox [250 300 50 100]",
       0, 6, 9, {50, 100, 250, 300}, 0, 1, {59, 109, 95, 127}},
      {"BleedBox beyond the CropBox",
       "/MediaBox [0 0 306 396] /CropBox [50 50 250 350] /BleedBox [0 0 200 200]", 1, 0, 9,
       {50, 50, 250, 350}, 0, 1, {59, 173, 95, 191}},
      {"TrimBox outside the CropBox",
       "/MediaBox [0 0 306 396] /CropBox [50 50 250 350] /TrimBox [300 300 400 400]", 2, 4, 0,
       {50, 50, 250, 350}, 0, 1, {132, 191, 168, 209}},
      {"ArtBox with its corners swapped", "/MediaBox [0 0 306 396] /ArtBox [200 300 100 100]", 3,
       8, 9, {0, 0, 306, 396}, 0, 1, {155, 109, 191, 127}},
      {"three points to the unit", "/MediaBox [0 0 100 100] /UserUnit 3", 0, 8, 9,
       {0, 0, 100, 100}, 0, 3, {85, 3, 97, 9}},
      {"half a point to the unit", "/MediaBox [0 0 400 400] /UserUnit 0.5", 0, 0, 9,
       {0, 0, 400, 400}, 0, 0.5, {18, 346, 90, 382}},
      {"two points to the unit on a quarter turn",
       "/MediaBox [0 0 200 300] /CropBox [20 30 180 270] /Rotate 90 /UserUnit 2", 0, 2, 10,
       {20, 30, 180, 270}, 90, 2, {25, 247, 34, 265}},
      {"a UserUnit that is no number counts as one", "/MediaBox [0 0 100 100] /UserUnit /Big",
       0, 8, 9, {0, 0, 100, 100}, 0, 1, {55, 9, 91, 27}},
  };
  PdfBuild build;
  build.objects.push_back({1, "<< /Type /Catalog /Pages 2 0 R >>"});
  std::string kids;
  for (size_t page = 0; page < cases.size(); ++page) {
    const int number = static_cast<int>(3 + page);
    build.objects.push_back(
        {number, std::string("<< /Type /Page /Parent 2 0 R ") + cases[page].entries + " >>"});
    kids += std::to_string(number) + " 0 R ";
  }
  build.objects.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                  std::to_string(cases.size()) + " >>"});
  ScratchDir scratch;
  const std::string path = scratch.File("boxes.pdf");
  tavex::test::WriteFileBytes(path, tavex::test::BuildPdf(build));
  for (size_t page = 0; page < cases.size(); ++page) {
    const Case& test = cases[page];
    TWorkOption option;
    option.Bitmap = test::MarkedPicture(36, 18);
    option.Compression = 1;  // Flate: the colours stay pure when scaled
    option.Width = 36;
    option.Height = 18;
    option.RelativeTo = test.relativeTo;
    option.Position = test.position;
    const int column = test.position % 3, row = test.position / 3;
    option.OffsetX = column == 0 ? test.offset : column == 2 ? -test.offset : 0;
    option.OffsetY = row == 0 ? test.offset : row == 2 ? -test.offset : 0;
    option.URL = "https://example.com/";
    option.PageSelection = 2;
    option.FromPage = option.ToPage = static_cast<int>(page + 1);
    Stamp(path, option);
  }
  EXPECT_EQ(QpdfCheck(path), 0);
  const std::string links = RunCommand("python3 '" VANTREL_SOURCE_DIR
                                       "/tests/app/stamp/link_rects.py' '" + path + "'");
  const std::vector<std::vector<test::Render>> renders = RenderInEachReader(path);
  for (size_t page = 0; page < cases.size(); ++page) {
    const Case& test = cases[page];
    SCOPED_TRACE(test.label);
    const UserRect& e = test.expected;
    EXPECT_NE(links.find(Line({static_cast<double>(page + 1), e.left, e.bottom, e.right, e.top}) +
                         " https://example.com/\n"),
              std::string::npos)
        << links;
    // The expected rectangle on the page as displayed, in units from its
    // top-left corner.
    const UserRect& v = test.visible;
    const bool turned = test.rotation == 90;
    const double left = turned ? e.bottom - v.bottom : e.left - v.left;
    const double top = turned ? e.left - v.left : v.top - e.top;
    const double right = turned ? e.top - v.bottom : e.right - v.left;
    const double bottom = turned ? e.right - v.left : v.top - e.bottom;
    const double shownWidth = turned ? v.top - v.bottom : v.right - v.left;
    const double shownHeight = turned ? v.right - v.left : v.top - v.bottom;
    for (size_t reader = 0; reader < renders.size(); ++reader) {
      SCOPED_TRACE(test::ReaderName(test::kReaders[reader]));
      ASSERT_EQ(renders[reader].size(), cases.size());
      const test::Render& render = renders[reader][page];
      const double scale = test::kReaders[reader] == test::Reader::kMuPdf ? test.unit : 1;
      auto pixel = [&](double units) { return static_cast<int>(std::lround(units * scale)); };
      EXPECT_EQ(render.width, pixel(shownWidth));
      EXPECT_EQ(render.height, pixel(shownHeight));
      EXPECT_PRED2(test::NearlyEqual, PictureBox(render),
                   (Box{pixel(left), pixel(top), pixel(right), pixel(bottom)}));
      EXPECT_PRED2(test::NearlyEqual, MarkBox(render),
                   (Box{pixel(left), pixel(top), pixel((left + right) / 2),
                        pixel((top + bottom) / 2)}));
    }
  }
}

// Pages without a MediaBox, or with one both readers pass over, show as US
// Letter in Poppler and MuPDF: at each of the nine positions, 10 points in
// from the edges, the picture lands on the page they show. Page 4p + k is
// stamped at position p on kind k.
TEST(StampDocumentTest, PositionsOnPagesWithoutAMediaBox) {
  const std::vector<std::string> kinds = {"", "/MediaBox [0 0 0 0]", "/MediaBox /Letter",
                                          "/MediaBox [0 0 612]"};
  PdfBuild build;
  build.objects.push_back({1, "<< /Type /Catalog /Pages 2 0 R >>"});
  std::string kids;
  int number = 3;
  for (int position = 0; position < 9; ++position) {
    for (const std::string& kind : kinds) {
      build.objects.push_back({number, "<< /Type /Page /Parent 2 0 R " + kind + " >>"});
      kids += std::to_string(number++) + " 0 R ";
    }
  }
  build.objects.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                  std::to_string(number - 3) + " >>"});
  ScratchDir scratch;
  const std::string path = scratch.File("unsized.pdf");
  tavex::test::WriteFileBytes(path, tavex::test::BuildPdf(build));
  const int count = static_cast<int>(kinds.size());
  for (int position = 0; position < 9; ++position) {
    TWorkOption option = AtPosition(position);
    option.Compression = 1;
    option.PageSelection = 2;
    option.FromPage = count * position + 1;
    option.ToPage = count * position + count;
    Stamp(path, option);
  }
  EXPECT_EQ(QpdfCheck(path), 0);
  const std::vector<std::vector<test::Render>> renders = RenderInEachReader(path);
  for (int page = 0; page < 9 * count; ++page) {
    const int position = page / count, column = position % 3, row = position / 3;
    SCOPED_TRACE("position " + std::to_string(position) + ", page " + kinds[page % count]);
    const int left = column == 0 ? 10 : column == 1 ? (612 - 100) / 2 : 612 - 110;
    const int top = row == 0 ? 10 : row == 1 ? (792 - 50) / 2 : 792 - 60;
    for (size_t reader = 0; reader < renders.size(); ++reader) {
      SCOPED_TRACE(test::ReaderName(test::kReaders[reader]));
      ASSERT_EQ(renders[reader].size(), static_cast<size_t>(9 * count));
      const test::Render& render = renders[reader][page];
      ASSERT_EQ(render.width, 612);
      ASSERT_EQ(render.height, 792);
      EXPECT_PRED2(test::NearlyEqual, PictureBox(render), (Box{left, top, left + 100, top + 50}));
      EXPECT_PRED2(test::NearlyEqual, MarkBox(render), (Box{left, top, left + 50, top + 25}));
    }
  }
}

}  // namespace
}  // namespace vantrel
