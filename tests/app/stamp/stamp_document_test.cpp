#include "app/stamp/stamp_document.h"

#include <gtest/gtest.h>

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
    TWorkOption option;
    option.Bitmap = test::MarkedPicture(100, 50);
    option.Width = 100;
    option.Height = 50;
    option.Position = position;
    const int column = position % 3, row = position / 3;
    option.OffsetX = column == 0 ? 10 : column == 2 ? -10 : 0;
    option.OffsetY = row == 0 ? 10 : row == 2 ? -10 : 0;
    option.URL = "https://example.com/stamp?position=" + std::to_string(position);
    option.PageSelection = 2;
    option.FromPage = 4 * position + 1;
    option.ToPage = 4 * position + 4;
    Stamp(path, option);
  }
  EXPECT_EQ(QpdfCheck(path), 0);
  const std::vector<test::Render> renders = test::RenderPages(path);
  ASSERT_EQ(renders.size(), pages.size());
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
    const test::Render& render = renders[page];
    const bool turned = rotation % 180 != 0;
    ASSERT_EQ(render.width, turned ? 600 : 500);
    ASSERT_EQ(render.height, turned ? 500 : 600);
    const int column = position % 3, row = position / 3;
    const int left = column == 0 ? 10 : column == 1 ? (render.width - 100) / 2 : render.width - 110;
    const int top = row == 0 ? 10 : row == 1 ? (render.height - 50) / 2 : render.height - 60;
    const Box picture =
        render.Find([&](int x, int y) { return render.IsRed(x, y) || render.IsBlue(x, y); });
    EXPECT_PRED2(test::NearlyEqual, picture, (Box{left, top, left + 100, top + 50}));
    const Box mark = render.Find([&](int x, int y) { return render.IsBlue(x, y); });
    EXPECT_PRED2(test::NearlyEqual, mark, (Box{left, top, left + 50, top + 25}));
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

// One stream results whatever the page had: the old streams each followed
// by an end of line between "q" and "Q", the picture before them (back)
// or after them (front).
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
    TWorkOption option;
    option.Bitmap = test::MarkedPicture(4, 4);
    option.Width = option.Height = 20;
    option.BringToFront = front;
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
                   {3, tavex::test::StreamBody("", "0 0 1 rg 40 40 20 20 re f\n")}};
  for (int number = 4; number <= 8; ++number) {
    build.objects.push_back({number, "<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>"});
  }
  const std::string original = scratch.File("original.pdf");
  tavex::test::WriteFileBytes(original, tavex::test::BuildPdf(build));
  const std::vector<test::Render> before = test::RenderPages(original);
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
    option.Width = option.Height = 10;
    option.PageSelection = test.selection;
    option.FromPage = test.from;
    option.ToPage = test.to;
    Stamp(path, option);
    EXPECT_EQ(QpdfCheck(path), 0);
    const std::vector<test::Render> after = test::RenderPages(path);
    ASSERT_EQ(after.size(), 5u);
    for (size_t page = 0; page < 5; ++page) {
      const test::Render& render = after[page];
      const bool red = render.Find([&](int x, int y) { return render.IsRed(x, y); }).left >= 0;
      EXPECT_EQ(red, test.stamped[page]) << "page " << page + 1;
      if (!test.stamped[page]) {
        EXPECT_EQ(render.pixels, before[page].pixels);
      }
    }
  }
}

// A range with no page in the document: nothing is added to it, and the
// routine says, with the file's name, that it is left as it is.
TEST(StampDocumentTest, ARangeWithNoPageInTheDocument) {
  ScratchDir scratch;
  const std::string path = scratch.File("one.pdf");
  test::WriteSamplePdf(path);
  for (const auto& [from, to] : {std::pair{2, 2}, std::pair{50, 60}}) {
    TPDFLibrary library;
    TPDFDocument document(library);
    document.LoadFromFile(path);
    TProcessPDFThread thread({nullptr, nullptr, nullptr, nullptr});
    thread.FileName = path;
    TWorkOption option;
    option.Bitmap = test::MarkedPicture(10, 10);
    option.Width = option.Height = 10;
    option.PageSelection = 2;
    option.FromPage = from;
    option.ToPage = to;
    const tavex::EngineDocument* handle = document.Handle();
    const uint32_t objects = handle->xrefCount;
    try {
      StampDocument(library, document, option, thread);
      ADD_FAILURE() << "stamped " << from << "-" << to;
    } catch (const EFileLeftAsItIs& notice) {
      EXPECT_EQ(std::string(notice.what()), path + " has no page in the range " +
                                                std::to_string(from) + "-" + std::to_string(to) +
                                                "; left as it is");
    }
    EXPECT_EQ(handle->xrefCount, objects);
    EXPECT_EQ(document.GetPage(0)->GetContentCount(), 1);
  }
}

// The "Compression" list index by the picture's depth: "CCITT", "JBIG2",
// "Flate" for a 1-bit picture, "Jpeg" and "Flate" for colour.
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
  }
}

}  // namespace
}  // namespace vantrel
