/*
 * Tests drawing pictures onto page canvases and wrapping a page's existing content, checking both
 * the operators the canvas writes and how the saved file looks. The fixture makes a marked picture
 * whose dark corner shows its orientation, reopens documents built from raw PDF objects and saves
 * them into a scratch directory. Most tests open a canvas on a page, draw, close it, save, and
 * then judge the result by rendering pages or by running qpdf, pdffonts, pdfimages and pdftotext,
 * so those tools must be installed for these tests to pass.
 */
#include "engine/content/canvas/page_canvas.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/content/canvas/canvas.h"
#include "engine/content/images/images.h"
#include "engine/core/document/page_list.h"
#include "engine/core/document/pages.h"
#include "engine/core/save/save.h"
#include "support/document_fixture.h"
#include "support/page_render.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::RaisedBy;

// Builds the string from buffer and size, not as a C string, so the content need not end in a zero
// byte.
std::string Text(EngineStream* stream) {
  return std::string(reinterpret_cast<const char*>(StreamGetBuffer(stream)),
                     StreamGetSize(stream));
}

class PageCanvasTest : public test::DocumentTest {
 protected:
  // A grey picture of 40 x 20 pixels whose top-left quarter is black, so
  // that a render shows which way up it landed.
  uint32_t AppendMarkedPicture() {
    // Width 40, height 20, 8 bits for each of one component: one grey byte per pixel.
    RasterImage* image = ImageNew(context, 40, 20, 8, 1);
    for (uint32_t row = 0; row < 20; ++row) {
      uint8_t* pixels = ImageGetRow(image, row);
      for (uint32_t column = 0; column < 40; ++column) {
        // Rows 0 to 9 and columns 0 to 19 are 0, black; every other pixel is 128, mid grey. A
        // darkness threshold of 200 catches both, and one of 40 catches only the black quarter.
        pixels[column] = row < 10 && column < 20 ? 0 : 128;
      }
    }
    const uint32_t index = DocAppendImage(image, document, kImageFlate);
    // The raster is freed right after appending, and the tests go on using only the returned
    // index.
    ImageFree(image);
    return index;
  }

  void Reopen(const std::string& bytes) {
    // The bytes are kept in the member so that they live as long as the document opened on them.
    source = bytes;
    DocFree(document);
    document = DocOpenMemory(context, source.data(), static_cast<uint32_t>(source.size()));
  }

  std::string Save(const std::string& name) {
    // Saved files go to the scratch directory so that renders and outside tools can read them by
    // path.
    const std::string path = scratch.File(name);
    test::WriteFileBytes(path, test::SaveToString(document));
    return path;
  }

  std::string source;
  test::ScratchDir scratch;
};

TEST_F(PageCanvasTest, ImageMatricesFollowThePageTurn) {
  // At 72 dpi a canvas unit is one point. For turn 0, the rectangle 10, 20, 100 x 50 on the 612 x
  // 792 page puts the corner at 10, 792 - 20 - 50 = 722; for turn 2 the image is flipped, and the
  // corner moves to 612 - 10 = 602 and 20 + 50 = 70.
  const char* expected[4] = {
      "q\n100 0 0 50 10 722 cm\n/Img0 Do\nQ\n",
      "q\n0 100 -50 0 70 10 cm\n/Img0 Do\nQ\n",
      "q\n-100 0 0 -50 602 70 cm\n/Img0 Do\nQ\n",
      "q\n0 -100 50 0 542 782 cm\n/Img0 Do\nQ\n",
  };
  const uint32_t image = AppendMarkedPicture();
  for (uint32_t rotation = 0; rotation < 4; ++rotation) {
    SCOPED_TRACE(rotation);
    // Each turn gets a fresh page, so the canvas content holds that one image only.
    const uint32_t page = DocAppendPage(document, 612, 792);
    PageSetRotation(document, page, static_cast<int32_t>(rotation));
    PageCanvas* canvas = PageOpenCanvas(document, page, 72);
    CanvasShowImage(canvas, image, 10, 20, 100, 50, 0);
    EXPECT_EQ(Text(canvas->content), expected[rotation]);
    CanvasClose(canvas, 0);
  }
}

TEST_F(PageCanvasTest, ImagesAreNamedOnceAndTurnedByTheirAngle) {
  const uint32_t first = AppendMarkedPicture();
  const uint32_t second = AppendMarkedPicture();
  const uint32_t page = DocAppendPage(document, 612, 792);
  PageCanvas* canvas = PageOpenCanvas(document, page, 144);
  // Img1 is taken in advance by a value that is not an image, so naming must pass over it: the
  // first image gets Img0 and the second Img2.
  CosObject* xobjects = CosNewDict(document, 0, 1);
  CosDictPut(xobjects, Name("Img1"), CosNewInteger(document, 0, 0));
  CosDictPut(canvas->resources, Name("XObject"), xobjects);
  // The test expects index 2, where no image was appended, to raise kOutOfBound.
  EXPECT_EQ(RaisedBy(context, [&] { CanvasShowImage(canvas, 2, 0, 0, 1, 1, 0); }),
            err::kOutOfBound);
  // Marks the canvas as inside a text object, so the first drawing writes ET to leave it, and only
  // once.
  canvas->inText = 1;
  // At 144 dpi, 200 x 100 canvas units are 100 x 50 points, and a top of 0 puts the corner at 792
  // - 50 = 742. An angle of 0.0005 degrees still gives the unturned matrix.
  CanvasShowImage(canvas, first, 0, 0, 200, 100, 0.0005);
  // Drawing the first image again reuses Img0 rather than naming it anew; at 90 degrees the axes
  // swap while the translation stays 0 742.
  CanvasShowImage(canvas, first, 0, 0, 200, 100, 90);
  CanvasShowImage(canvas, second, 0, 0, 200, 100, 180);
  EXPECT_EQ(Text(canvas->content),
            "ET\nq\n100 0 0 50 0 742 cm\n/Img0 Do\nQ\n"
            "q\n0 100 -50 0 0 742 cm\n/Img0 Do\nQ\n"
            "q\n-100 0 0 -50 0 742 cm\n/Img2 Do\nQ\n");
  EXPECT_EQ(test::WrittenText(xobjects),
            "<</Img1 0/Img0 " + std::to_string(DocGetImage(document, first)->xobject->number) +
                " 0 R/Img2 " + std::to_string(DocGetImage(document, second)->xobject->number) +
                " 0 R>>");
  // Only images were drawn: no ProcSet.
  CanvasClose(canvas, 0);
  // A key the dictionary lacks reads as the document's null object, which this comparison relies
  // on.
  EXPECT_EQ(CosDictGet(PageUseOwnResources(document, page), Name("ProcSet")),
            CosGetNull(document));
}

// A picture drawn at a canvas rectangle covers exactly that rectangle of the
// page as a viewer shows it, upright, for every turn and for visible areas
// that do not start at 0.
TEST_F(PageCanvasTest, PicturesLandUprightOnTheDisplayedRectangle) {
  const struct {
    const char* name;
    Rect mediaBox;
    Rect cropBox;
  } pages[] = {
      {"CropBox away from 0", {0, 0, 612, 792}, {50, 100, 550, 700}},
      {"MediaBox away from 0, corners swapped", {700, 900, 200, 300}, {700, 900, 200, 300}},
  };
  // At 144 dpi the canvas rectangle 60, 100, 240, 120 is 30, 50, 120 x 60
  // points.
  const int left = 30, top = 50, right = 150, bottom = 110;
  const uint32_t image = AppendMarkedPicture();
  uint32_t page = 0;
  for (const auto& p : pages) {
    for (uint32_t rotation = 0; rotation < 4; ++rotation, ++page) {
      DocAppendPage(document, 612, 792);
      // Each page is appended at 612 x 792 and then its boxes are replaced, so the placement must
      // follow the boxes set here.
      PageSetBox(document, page, kMediaBox, p.mediaBox);
      PageSetBox(document, page, kCropBox, p.cropBox);
      PageSetRotation(document, page, static_cast<int32_t>(rotation));
      PageCanvas* canvas = PageOpenCanvas(document, page, 144);
      CanvasShowImage(canvas, image, 60, 100, 240, 120, 0);
      // These canvases are closed with 1 and then saved; the in-memory checks above close with 0.
      CanvasClose(canvas, 1);
    }
  }
  const std::string path = Save("placed.pdf");
  page = 0;
  for (const auto& p : pages) {
    for (uint32_t rotation = 0; rotation < 4; ++rotation, ++page) {
      SCOPED_TRACE(std::string(p.name) + ", rotation " + std::to_string(rotation));
      // Pages are numbered from 1 for rendering; at 72 dpi one pixel is one point of the page as
      // displayed.
      const test::GrayImage render = test::RenderPage(path, static_cast<int>(page) + 1, 72);
      ASSERT_GT(render.width, 0);
      // Threshold 200 finds the whole picture, grey and black, which must match the expected box
      // within a pixel.
      const test::PixelBox picture = test::DarkBox(render, 200);
      EXPECT_NEAR(picture.left, left, 1);
      EXPECT_NEAR(picture.top, top, 1);
      EXPECT_NEAR(picture.right, right, 1);
      EXPECT_NEAR(picture.bottom, bottom, 1);
      // Threshold 40 finds only the black quarter, which must sit at the box's top left: right (30
      // + 150) / 2 = 90 and bottom (50 + 110) / 2 = 80, so the picture is upright and not
      // mirrored.
      const test::PixelBox mark = test::DarkBox(render, 40);
      EXPECT_NEAR(mark.left, left, 2);
      EXPECT_NEAR(mark.top, top, 2);
      EXPECT_NEAR(mark.right, (left + right) / 2, 2);
      EXPECT_NEAR(mark.bottom, (top + bottom) / 2, 2);
    }
  }
}

TEST_F(PageCanvasTest, WrappingKeepsEveryPageLookingTheSame) {
  test::PdfBuild build;
  // Page 1 splits its content over three streams, the last hex-encoded, and is turned by 90; page
  // 2 has one stream; page 3 has no content at all.
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 7 0 R 9 0 R] /Count 3 /MediaBox [0 0 200 200] >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R 6 0 R] /Rotate 90 >>"},
      {4, test::StreamBody("", "0.5 g 2 0 0 2 0 0 cm")},
      {5, test::StreamBody("", "10 10 50 80 re f")},
      {6, test::StreamBody("/Filter /ASCIIHexDecode", "3130203130206d20313930203530206c2053>")},
      {7, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>"},
      {8, test::StreamBody("", "0 0 1 rg 20 20 100 100 re f")},
      {9, "<< /Type /Page /Parent 2 0 R >>"},
  };
  Reopen(test::BuildPdf(build));
  // The document is saved before wrapping so that its renders serve as the reference.
  const std::string before = Save("before.pdf");
  for (uint32_t page = 0; page < 3; ++page) {
    PageCanvas* canvas = PageWrapContents(document, page, 72);
    if (page == 0) {
      // The filtered stream appears decoded, each stream's text is followed by an empty line, and
      // one q ... Q pair encloses them all.
      EXPECT_EQ(Text(canvas->content),
                "q\n0.5 g 2 0 0 2 0 0 cm\n\n10 10 50 80 re f\n\n10 10 m 190 50 l S\n\nQ\n");
    }
    CanvasClose(canvas, 1);
    // After closing with 1, each page has a single content stream, the page that had none
    // included.
    EXPECT_EQ(PageGetContentCount(document, page), 1u);
  }
  const std::string after = Save("after.pdf");
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const test::GrayImage old = test::RenderPage(before, page, 36);
    ASSERT_GT(old.width, 0);
    // Renders at 36 dpi must match pixel for pixel, so wrapping changes nothing visible.
    EXPECT_EQ(test::RenderPage(after, page, 36).pixels, old.pixels);
  }
}

// The page's Resources sit on its Pages node; drawing gives the page its
// own, and a linearized save, which pushes inherited attributes down to the
// pages, keeps both the old font and the new picture reachable.
TEST_F(PageCanvasTest, InheritedResourcesSurviveALinearizedSave) {
  test::PdfBuild build;
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 300 300]"
          " /Resources << /Font << /F1 5 0 R >> >> >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
      {4, test::StreamBody("", "0.9 g BT /F1 24 Tf 20 250 Td (Hello) Tj ET")},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {6, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>"},
      {7, test::StreamBody("", "BT /F1 24 Tf 20 20 Td (Page 2) Tj ET")},
  };
  Reopen(test::BuildPdf(build));
  const uint32_t image = AppendMarkedPicture();
  PageCanvas* canvas = PageOpenCanvas(document, 0, 72);
  CanvasShowImage(canvas, image, 20, 100, 80, 40, 0);
  CanvasClose(canvas, 1);
  DocSetLinearized(document, 1);
  const std::string path = Save("linear.pdf");

  int status = 0;
  const std::string report =
      test::RunCommand("qpdf --check-linearization " + path + " 2>&1", &status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_NE(test::RunCommand("pdffonts -f 1 -l 1 " + path).find("Helvetica"), std::string::npos);
  EXPECT_NE(test::RunCommand("pdffonts -f 2 -l 2 " + path).find("Helvetica"), std::string::npos);
  const std::string images = test::RunCommand("pdfimages -list -f 1 -l 2 " + path);
  // pdfimages must list the appended 40 x 20 grey picture as image 0 of page 1.
  EXPECT_NE(images.find("   1     0 image      40    20  gray"), std::string::npos) << images;
  const test::PixelBox picture = test::DarkBox(test::RenderPage(path, 1, 72), 200);
  // Drawn at 20, 100 with a size of 80 x 40 at 72 dpi, the picture's top is at 100 and its right
  // edge at 20 + 80 = 100.
  EXPECT_NEAR(picture.top, 100, 1);
  EXPECT_NEAR(picture.right, 100, 1);
}

// A font resource name past 127 bytes, as long font names make them, is
// read, and the stamping's copy of the content and the page's resources
// keep it: the stamped page still shows its text in that font.
TEST_F(PageCanvasTest, LongResourceNamesSurviveStamping) {
  // 7 + 153 = 160 bytes, past 127.
  const std::string name = "ABCDEF+" + std::string(153, 'L');
  test::PdfBuild build;
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R"
          " /Resources << /Font << /" + name + " 5 0 R >> >> >>"},
      {4, test::StreamBody("", "BT /" + name + " 24 Tf 20 250 Td (Long names) Tj ET")},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
  };
  Reopen(test::BuildPdf(build));
  const uint32_t image = AppendMarkedPicture();
  PageCanvas* canvas = PageWrapContents(document, 0, 72);
  CanvasShowImage(canvas, image, 20, 100, 80, 40, 0);
  CanvasClose(canvas, 1);
  const std::string path = Save("stamped.pdf");

  // grep -c prints how many lines hold WARNING, so "0\n" means qpdf reported no warning.
  EXPECT_EQ(test::RunCommand("qpdf --check " + path + " 2>&1 | grep -c WARNING"), "0\n");
  EXPECT_NE(test::RunCommand("pdftotext " + path + " -").find("Long names"), std::string::npos);
  EXPECT_NE(test::RunCommand("pdffonts " + path).find("Helvetica"), std::string::npos);
  // Uncompressed, the copy shows the name in the content and in the page's
  // fonts alike.
  const std::string plain = test::RunCommand("qpdf --qdf --object-streams=disable " + path + " -");
  EXPECT_NE(plain.find("/" + name + " 24 Tf"), std::string::npos);
  // Searching from the first /Font key, the name must appear followed by a space, as a key of the
  // page's font dictionary.
  const size_t fonts = plain.find("/Font");
  ASSERT_NE(fonts, std::string::npos);
  EXPECT_NE(plain.find("/" + name + " ", fonts), std::string::npos);
}

}  // namespace
}  // namespace tavex
