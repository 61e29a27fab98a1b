// Picture and text records, played from metafiles that emf_fixtures.py
// writes: the operators written, the image objects made, and Poppler's
// rendering of a few of them.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/page_render.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"
#include "tests/content/emf/emf_play_fixture.h"

namespace tavex {
namespace {

class EmfPictureTextTest : public test::EmfPlayTest {
 protected:
  static void SetUpTestSuite() {
    scratch = new test::ScratchDir();
    int status = 0;
    test::RunCommand(std::string("/usr/bin/python3 ") + VANTREL_SOURCE_DIR +
                         "/tests/content/emf/emf_fixtures.py " + scratch->path(),
                     &status);
    ASSERT_EQ(status, 0);
  }
  static void TearDownTestSuite() {
    delete scratch;
    scratch = nullptr;
  }

  static std::vector<uint8_t> Fixture(const std::string& name) {
    const std::string bytes = test::ReadFileBytes(scratch->File(name + ".emf"));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }

  using EmfPlayTest::Played;
  std::string Played(const char* name) { return Played(Fixture(name)); }

  static test::ScratchDir* scratch;
};

test::ScratchDir* EmfPictureTextTest::scratch = nullptr;

TEST_F(EmfPictureTextTest, RecordsByteForByte) {
  const struct {
    const char* fixture;
    const char* text;
  } cases[] = {
      // Pictures: the image's matrix scales the source-size picture into
      // the mapped destination.
      {"dib24_bottom_up", "q\n40 0 0 40 10 732 cm\n/Img0 Do\nQ\n"},
      {"dib8_set_dibits", "q\n2 0 0 2 5 784 cm\n/Img0 Do\nQ\n"},
      {"dib4_bitblt", "q\n2 0 0 2 30 750 cm\n/Img0 Do\nQ\n"},
      {"stretch_empty_bounds", "q\n20 0 0 10 0 782 cm\n/Img0 Do\nQ\n"},
      {"stretch_window_cut", "q\n10 0 0 20 0 772 cm\n/Img0 Do\nQ\n"},
      {"bitblt_patcopy_fill", "1 0 0 rg\n10 777 20 5 re\nf\n"},
      {"bitblt_unplayed", ""},
      // Text: advances become runs and Td moves; pairs under ETO_PDY give
      // their x advance.
      {"text_dx",
       "0 0 0 rg\nBT\n0 0 0 rg\n20 0 0 20 100 592 Tm\n/Fnt0 1 Tf\n(A) Tj\n0.5 0 Td\n(V) Tj\n"
       "1.5 0 Td\n(A) Tj\n1 1 1 rg\nET\n"},
      {"text_pdy",
       "0 0 0 rg\nBT\n0 0 0 rg\n20 0 0 20 100 592 Tm\n/Fnt0 1 Tf\n0.0839 Tc\n(AB) Tj\n1 1 1 rg\nET\n"},
      {"text_opaque",
       "0 0 0 rg\n1 1 0 rg\nn\n90 582 60 30 re\nf\nBT\n0 0 0 rg\n20 0 0 20 100 592 Tm\n"
       "/Fnt0 1 Tf\n(Hi) Tj\n1 1 1 rg\nET\n"},
      {"text_clipped",
       "0 0 0 rg\nq\nn\n90 582 20 30 re\nW\nn\nBT\n0 0 0 rg\n20 0 0 20 100 592 Tm\n"
       "/Fnt0 1 Tf\n(Hi) Tj\nET\nQ\n0 0 0 rg\n1 1 1 rg\n"},
      // A positive height is the cell: 15 x 2048 / (1854 + 434); top
      // alignment puts the baseline the ascent below the point.
      {"text_ansi_top",
       "1 0 0 rg\nBT\n1 0 0 rg\n13.4265 0 0 13.4265 100 579.8452 Tm\n/Fnt0 1 Tf\n(Ab) Tj\n"
       "1 1 1 rg\nET\n"},
      {"text_centre_bottom",
       "0 0 0 rg\nBT\n0 0 0 rg\n20 0 0 20 80 596.2382 Tm\n/Fnt0 1 Tf\n(A) Tj\n1 0 Td\n(B) Tj\n"
       "1 1 1 rg\nET\n"},
      {"text_update_cp",
       "0 0 0 rg\nBT\n0 0 0 rg\n20 0 0 20 10 692 Tm\n/Fnt0 1 Tf\n(A) Tj\n20 0 0 20 35 692 Tm\n"
       "(A) Tj\n1 1 1 rg\nET\n"},
      {"small_text_chars",
       "0 0 0 rg\nBT\n0 0 0 rg\n20 0 0 20 50 732 Tm\n/Fnt0 1 Tf\n(Hey) Tj\n1 1 1 rg\nET\n"},
      {"small_text_wide_clip",
       "0 0 0 rg\nq\nn\n40 722 40 30 re\nW\nn\nBT\n0 0 0 rg\n20 0 0 20 50 732 Tm\n/Fnt0 1 Tf\n"
       "(Ho) Tj\nET\nQ\n0 0 0 rg\n1 1 1 rg\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    EXPECT_EQ(Played(c.fixture), c.text);
  }
}

TEST_F(EmfPictureTextTest, WidthAndGlyphRecords) {
  // A LOGFONT width is the average character width: the font is stretched.
  const std::string wide = Played("text_wide_font");
  EXPECT_NE(wide.find(" Tz\n"), std::string::npos) << wide;
  EXPECT_EQ(wide.find("100 Tz"), std::string::npos) << wide;
  const std::string between = Played("text_wide_between_clips");
  const size_t first = between.find("172.5358 Tz\n");
  ASSERT_NE(first, std::string::npos) << between;
  EXPECT_NE(between.find("172.5358 Tz\n", first + 1), std::string::npos) << between;
  // Glyph indices 36 and 37 of Liberation Sans are "A" and "B".
  EXPECT_NE(Played("text_glyphs").find("(AB) Tj"), std::string::npos);
}

// Each picture is an image object of its source size, in the document's
// default compression: Flate for colour, CCITT for 1 bit.
TEST_F(EmfPictureTextTest, PictureObjectsAndRendering) {
  const char* fixtures[] = {"dib24_bottom_up", "dib32_top_down", "dib1_set_dibits",
                            "stretch_not_source", "alphablend_half", "dib8_rle",
                            "huge_destination", "stretchblt", "set_dibits_scans",
                            "dib1_navy_yellow"};
  for (const char* fixture : fixtures) Played(fixture);
  CanvasClose(canvas, 1);
  canvas = nullptr;
  test::ScratchDir out;
  const std::string path = out.File("pictures.pdf");
  test::WriteFileBytes(path, test::SaveToString(document));

  std::string listed;
  for (const std::string& line : [&] {
         std::vector<std::string> lines;
         std::string all = test::RunCommand("pdfimages -list " + path);
         for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
           lines.push_back(all.substr(at, end - at));
         return lines;
       }()) {
    char type[16], color[16], enc[16];
    int page, num, width, height, comp, bpc;
    if (std::sscanf(line.c_str(), "%d %d %15s %d %d %15s %d %d %15s", &page, &num, type, &width,
                    &height, color, &comp, &bpc, enc) == 9)
      listed += std::to_string(page) + ": " + std::to_string(width) + "x" + std::to_string(height) +
                " " + color + " " + std::to_string(bpc) + " " + enc + "\n";
  }
  EXPECT_EQ(listed,
            "1: 2x2 rgb 8 image\n2: 2x2 rgb 8 image\n3: 16x2 gray 1 ccitt\n4: 2x2 rgb 8 image\n"
            "5: 2x2 rgb 8 image\n6: 2x2 rgb 8 image\n7: 2x2 rgb 8 image\n8: 2x2 rgb 8 image\n"
            "9: 1x4 rgb 8 image\n10: 16x2 gray 1 ccitt\n");

  // Grey levels of red, green, blue and white as Poppler renders them.
  const uint8_t red = 77, green = 150, blue = 28, white = 255, black = 0;
  const struct {
    int page;
    int dpi;
    int x, y;
    uint8_t gray;
  } samples[] = {
      // 2 x 2 pictures of red, green / blue, white in 40-point squares.
      {1, 72, 20, 30, red}, {1, 72, 40, 30, green}, {1, 72, 20, 50, blue}, {1, 72, 40, 50, white},
      {2, 72, 20, 30, red}, {2, 72, 40, 30, green}, {2, 72, 20, 50, blue}, {2, 72, 40, 50, white},
      // 1 bit: black and white pixels alternate, the second row shifted.
      {3, 288, 2, 2, black}, {3, 288, 6, 2, white}, {3, 288, 2, 6, white}, {3, 288, 6, 6, black},
      // NOTSRCCOPY on white: white becomes black.
      {4, 72, 15, 15, black},
      // Black at half alpha over white.
      {5, 72, 10, 10, 127},
      // RLE8: top row palette red, bottom row palette blue.
      {6, 72, 10, 5, red}, {6, 72, 10, 15, blue},
      // STRETCHBLT into 30 points.
      {8, 72, 7, 7, red}, {8, 72, 22, 22, white},
      // Scan lines 1 and 2 of four.
      {9, 288, 2, 2, black}, {9, 288, 2, 6, green}, {9, 288, 2, 10, blue}, {9, 288, 2, 14, black},
      // Yellow and navy: navy, the darker, is black.
      {10, 288, 2, 2, white}, {10, 288, 6, 2, black}, {10, 288, 2, 6, black}, {10, 288, 6, 6, white},
  };
  std::map<std::pair<int, int>, test::GrayImage> renders;
  for (const auto& s : samples) {
    SCOPED_TRACE("page " + std::to_string(s.page) + " at " + std::to_string(s.x) + "," +
                 std::to_string(s.y));
    test::GrayImage& render = renders[{s.page, s.dpi}];
    if (render.width == 0) render = test::RenderPage(path, s.page, s.dpi);
    ASSERT_GT(render.width, s.x);
    EXPECT_NEAR(render.At(s.x, s.y), s.gray, 3);
  }
}

TEST_F(EmfPictureTextTest, HostileRecordsAreSkipped) {
  const std::string text = Played("hostile");
  EXPECT_EQ(text.find(" Do"), std::string::npos) << text;
  EXPECT_EQ(text.find(" Tj"), std::string::npos) << text;
}

// A picture record that ends before its fixed fields, or a metafile that
// ends inside one, raises or is skipped: never read beyond the bytes.
TEST_F(EmfPictureTextTest, TruncatedPictureAndTextRecords) {
  for (const char* fixture : {"dib24_bottom_up", "text_dx", "small_text_chars"}) {
    const std::vector<uint8_t> whole = Fixture(fixture);
    for (size_t cut = 108; cut + 20 < whole.size(); cut += 12) {
      SCOPED_TRACE(std::string(fixture) + " cut at " + std::to_string(cut));
      std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
      const uint32_t size = static_cast<uint32_t>(bytes.size());
      std::memcpy(bytes.data() + 48, &size, 4);
      ErrorCode raised = 0;
      Played(bytes, &raised);
      EXPECT_TRUE(raised == 0 || raised == err::kCannotCreateEmfFile) << raised;
    }
  }
}

}  // namespace
}  // namespace tavex
