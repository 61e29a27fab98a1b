// The text page: the standard 14 fonts in each encoding, a TrueType font in
// 8-bit and Unicode form (Greek, the euro, quotes), rotated, underlined and
// struck-out text, a Type 1 font, a line with explicit advances, and with
// --font FILE a line in that TrueType or Type 1 font.
#include <string>

#include "bench/engine_sample/sample.h"
#include "engine/content/canvas/page_canvas.h"
#include "engine/content/fonts/document_fonts.h"
#include "engine/content/text/canvas_text.h"
#include "engine/core/document/page_list.h"

namespace {

using namespace tavex;

const char* const kTrueTypeFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kType1File = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";

void Unicode(PageCanvas* canvas, const std::u16string& text, double x, double y, double angle) {
  CanvasTextOutUnicode(canvas, reinterpret_cast<const uint16_t*>(text.data()),
                       static_cast<uint32_t>(text.size()), x, y, angle);
}

// A TrueType or OpenType file by its name's ending, else a Type 1 program.
int32_t AddFontFile(EngineDocument* document, const std::string& path) {
  const std::string ending = path.size() > 4 ? path.substr(path.size() - 4) : "";
  if (ending == ".ttf" || ending == ".TTF" || ending == ".ttc" || ending == ".TTC" ||
      ending == ".otf" || ending == ".OTF") {
    return static_cast<int32_t>(DocAddTrueTypeFontFile(document, path.c_str()));
  }
  return static_cast<int32_t>(DocAddType1FontFile(document, path.c_str()));
}

void DrawTextPage(EngineDocument* document, PageCanvas* canvas, const sample::SampleOptions& options) {
  double y = 40;
  static const char* const kEncodings[] = {"PDFDoc", "WinAnsi", "MacRoman", "Standard"};
  for (uint32_t font = 0; font < 14; ++font) {
    for (uint32_t encoding = 0; encoding < (font < 12 ? 4u : 1u); ++encoding) {
      CanvasSetFont(canvas, static_cast<int32_t>(DocAddStandardFont(document, font, encoding)), 0,
                    7, 0);
      const std::string line =
          std::string(font < 12 ? kEncodings[encoding] : "built-in") + ": Quick brown fox \x80\xe9\x96";
      CanvasTextOut(canvas, line.c_str(), 40 + 140 * encoding, y, 0);
    }
    y += 10;
  }
  y += 10;
  const int32_t dejavu = static_cast<int32_t>(DocAddTrueTypeFontFile(document, kTrueTypeFile));
  CanvasSetFont(canvas, dejavu, 0, 14, 0);
  CanvasTextOut(canvas, "TrueType 8-bit: caf\xe9 \x80 \x93quotes\x94", 40, y, 0);
  Unicode(canvas, u"Unicode: \u0391\u03b8\u03ae\u03bd\u03b1 \u20ac \u201cquotes\u201d \u2192", 40,
          y + 20, 0);
  CanvasSetFont(canvas, dejavu, 1, 14, 1);
  CanvasTextOut(canvas, "Underlined and struck out", 40, y + 40, 0);
  CanvasSetFont(canvas, dejavu, 1, 12, 0);
  CanvasTextOut(canvas, "Rotated 30 degrees", 380, y + 120, 30);
  CanvasSetFont(canvas, static_cast<int32_t>(DocAddType1FontFile(document, kType1File)), 0, 14, 0);
  CanvasTextOut(canvas, "Type 1: Nimbus Sans caf\xe9 Stra\xdf" "e \x80", 40, y + 70, 0);
  CanvasSetFont(canvas, dejavu, 0, 14, 0);
  const double advances[] = {20, 12, 20, 12, 20, 12, 20, 12, 20, 12, 20};
  CanvasTextOutSpaced(canvas, "E x p l i c", advances, 40, y + 100, 0);
  const auto font = options.find("font");
  if (font != options.end()) {
    for (const std::string& path : font->second) {
      CanvasSetFont(canvas, AddFontFile(document, path), 0, 14, 0);
      const std::string line = "--font " + path;
      CanvasTextOut(canvas, line.c_str(), 40, y + 150, 0);
      y += 20;
    }
  }
}

// A font that is refused (or any other failure) closes the canvas before
// the error goes on.
void MakeTextPage(EngineDocument* document, const sample::SampleOptions& options) {
  const uint32_t page = DocAppendPage(document, 612, 792);
  PageCanvas* canvas = PageOpenCanvas(document, page, 72);
  EngineTry(
      document->context, [&] { DrawTextPage(document, canvas, options); },
      [&] { CanvasClose(canvas, 1); });
  CanvasClose(canvas, 1);
}

const sample::SamplePageRegistration kTextPage{
    {30, "text", {"font"}, {}, &MakeTextPage}};

}  // namespace
