// The default appearance (DA) text and the font it names in the form's
// default resources (DR).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/content/canvas/canvas.h"
#include "engine/content/fonts/document_fonts.h"
#include "engine/core/document/page_list.h"
#include "engine/forms/fields/field_widgets.h"
#include "engine/forms/fields/fields.h"
#include "support/comma_locale.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

constexpr Rect kBox{10, 10, 110, 30};
// Font files are read from the system at these paths.
constexpr char kSansPath[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr char kSerifPath[] = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// Each test starts with one 200 x 200 page.
class FieldDefaultAppearanceTest : public test::DocumentTest {
 protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    DocAppendPage(document, 200, 200);
  }
  CosObject* Get(CosObject* dict, const char* key) { return CosDictGet(dict, Name(key)); }
  // Writes the field first, so fieldObject holds the widget dictionary rather than null.
  CosObject* Widget(uint32_t handle) {
    FieldWrite(document, handle);
    return FieldGetRecord(document, handle)->fieldObject;
  }
  std::string DA(uint32_t handle) {
    uint32_t length = 0;
    // CosGetString returns the bytes and sets length through the reference, since the DA need not
    // end in a zero byte.
    const uint8_t* bytes = CosGetString(Get(Widget(handle), "DA"), length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
  }
  // The BaseFont of the DR font that the field's DA names, or "" when DR
  // has no font under that name.
  std::string FontNamedByDA(uint32_t handle) {
    const std::string da = DA(handle);
    // The key lies between the leading slash and the first space, so "/Helv 8.00 Tf ..." gives
    // "Helv".
    const std::string name = da.substr(1, da.find(' ') - 1);
    // The Font dictionary is reached from the catalog through AcroForm, then DR.
    CosObject* fonts = Get(Get(Get(DocGetRoot(document), "AcroForm"), "DR"), "Font");
    CosObject* font = Get(fonts, name.c_str());
    if (CosGetKind(font) != kCosDict) return "";
    return AtomToString(context, CosGetName(Get(font, "BaseFont")));
  }
  // An edit box with the given font, size and colour, plus some text.
  uint32_t EditBox(uint32_t fontIndex, double size, DeviceColor color) {
    const uint32_t edit = FieldNewEditBox(document, 0, "e", kBox);
    FieldSetFont(document, edit, fontIndex, size, color);
    FieldSetText(document, edit, "Text");
    return edit;
  }
};

TEST_F(FieldDefaultAppearanceTest, NumbersHaveTwoDecimalsAndNoCap) {
  const uint32_t helvetica = DocAddStandardFont(document, kHelvetica, kWinAnsiEncoding);
  const uint32_t zapf = DocAddStandardFont(document, kZapfDingbats, kWinAnsiEncoding);
  const struct {
    uint32_t font;
    double size;
    DeviceColor color;
    const char* expected;
  } cases[] = {
      {helvetica, 8, ColorFromRgb(0, 0.5, 1), "/Helv 8.00 Tf 0.00 0.50 1.00 rg"},
      {helvetica, 10.125, ColorFromGray(0.333), "/Helv 10.12 Tf 0.33 g"},
      {zapf, 12, ColorFromCmyk(0.1, 0.2, 2.5, -1), "/ZaDb 12.00 Tf 0.10 0.20 2.50 -1.00 k"},
      {helvetica, 9, DeviceColor{2, {0.5, 0.5, 0, 0}}, "/Helv 9.00 Tf 0 g"},
      {helvetica, 1e30, ColorFromGray(1e20),
       "/Helv 1000000000000000019884624838656.00 Tf 100000000000000000000.00 g"},
  };
  for (const auto& c : cases) EXPECT_EQ(DA(EditBox(c.font, c.size, c.color)), c.expected);
}

// A German desktop writes "8,00" through printf; DA keeps the point.
TEST_F(FieldDefaultAppearanceTest, TheLocaleDoesNotChangeTheNumbers) {
  // The test is skipped when no comma-decimal locale can be made. The probe confirms that printf
  // uses the comma under it.
  test::CommaDecimalLocale german;
  if (!german.active()) GTEST_SKIP() << "no comma locale could be made";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.2f", 8.0);
  EXPECT_STREQ(probe, "8,00");
  // No font has been added, so index 0 equals the font count and the field keeps its default font,
  // Helvetica under Helv.
  EXPECT_EQ(DA(EditBox(0, 8, ColorFromRgb(0, 0.5, 1))), "/Helv 8.00 Tf 0.00 0.50 1.00 rg");
}

// Each written field's DA key must resolve in DR to a font with the expected BaseFont.
TEST_F(FieldDefaultAppearanceTest, EveryDAFontIsInDRUnderItsKey) {
  const uint32_t sans = DocAddTrueTypeFontFile(document, kSansPath);
  const uint32_t serif = DocAddTrueTypeFontFile(document, kSerifPath);
  const uint32_t times = DocAddStandardFont(document, kTimesBold, kWinAnsiEncoding);
  const uint32_t first = EditBox(sans, 9, ColorFromGray(0));
  const uint32_t second = EditBox(serif, 9, ColorFromGray(0));
  const uint32_t third = EditBox(times, 9, ColorFromGray(0));
  const uint32_t fourth = EditBox(sans, 11, ColorFromGray(0));
  // Named for its font: the combo box never gets FieldSetFont, so it keeps Helvetica.
  const uint32_t helvetica = FieldNewComboBox(document, 0, "co", kBox);
  const uint32_t list = FieldNewListBox(document, 0, "l", kBox);
  FieldSetFont(document, list, serif, 8, ColorFromGray(0));
  EXPECT_EQ(FontNamedByDA(first), "LiberationSans");
  EXPECT_EQ(FontNamedByDA(second), "LiberationSerif");
  EXPECT_EQ(FontNamedByDA(third), "Times-Bold");
  EXPECT_EQ(FontNamedByDA(helvetica), "Helvetica");
  // A list without items shows no text, and its font is still in DR.
  EXPECT_EQ(FontNamedByDA(list), "LiberationSerif");
  // The same font keeps its key.
  EXPECT_EQ(DA(fourth).substr(0, DA(fourth).find(' ')), DA(first).substr(0, DA(first).find(' ')));
  // The two TrueType fonts get keys that differ within their first five characters.
  EXPECT_NE(DA(second).substr(0, 5), DA(first).substr(0, 5));
  EXPECT_EQ(DA(third).substr(0, 6), "/TiBo ");
}

// A loaded form whose DR already holds another font under "Helv": the new
// field names a key of its own font.
TEST_F(FieldDefaultAppearanceTest, AnOccupiedStandardKeyIsNotReused) {
  // A loaded file whose DR already maps Helv to a Courier font.
  test::PdfBuild build;
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /Helv 4 0 R >> "
          ">> >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
      {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
  };
  const std::string bytes = test::BuildPdf(build);
  DocFree(document);
  document = DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
  const uint32_t edit = FieldNewEditBox(document, 0, "e", kBox);
  // The field still uses Helvetica, but under a key other than Helv, and Helv keeps its Courier
  // entry.
  EXPECT_EQ(FontNamedByDA(edit), "Helvetica");
  EXPECT_NE(DA(edit).substr(0, 6), "/Helv ");
  CosObject* fonts = Get(Get(Get(DocGetRoot(document), "AcroForm"), "DR"), "Font");
  EXPECT_EQ(AtomToString(context, CosGetName(Get(Get(fonts, "Helv"), "BaseFont"))),
            std::string("Courier"));
}

}  // namespace
}  // namespace tavex
