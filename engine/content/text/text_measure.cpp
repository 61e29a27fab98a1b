// Measuring text in the current font and text state.
#include "engine/content/text/text_detail.h"
#include "engine/core/base/writers.h"

namespace tavex {
namespace {

// The sum of widths (1/1000 em) to points with the spacings and scaling;
// negative spacings are ignored.
double Finish(const PageCanvas* canvas, double sum, uint32_t spaces, uint32_t units) {
  // Worked example: widths summing to 1500 at size 12 give 18 points; word spacing 2 over 3 spaces
  // makes that 24, and a horizontal scaling of 50 halves it to 12.
  double width = sum * canvas->fontSize * 0.001;
  if (canvas->wordSpacing > 0) width += spaces * canvas->wordSpacing;
  if (canvas->characterSpacing > 0) width += units * canvas->characterSpacing;
  if (canvas->horizontalScaling != 100) width *= canvas->horizontalScaling * 0.01;
  return width;
}

}  // namespace

double CanvasMeasureText(PageCanvas* canvas, const char* text) {
  const uint32_t codePage = text::TextCodePage(canvas);
  // A non-zero code page means the bytes are not WinAnsi, so they are converted to UTF-16 and
  // measured by the Unicode path; a conversion that gives no units measures 0.
  if (codePage != 0) {
    EngineBuffer units(canvas->document->context);
    if (!text::ConvertCodePage(canvas->document->context, codePage, text, units)) return 0;
    return CanvasMeasureUnicode(canvas, reinterpret_cast<const uint16_t*>(units.data()),
                                static_cast<uint32_t>(units.size() / 2));
  }
  const FontRecord* record = text::CurrentFont(canvas);
  double sum = 0;
  uint32_t spaces = 0;
  uint32_t count = 0;
  // count advances for every byte, so character spacing is added once per byte; each byte indexes
  // the current font's 8-bit width table directly.
  for (const char* c = text; *c; ++c, ++count) {
    const uint8_t byte = static_cast<uint8_t>(*c);
    sum += record->metrics.widths[byte];
    if (byte == 32) ++spaces;
  }
  return Finish(canvas, sum, spaces, count);
}

double CanvasMeasureUnicode(PageCanvas* canvas, const uint16_t* text, uint32_t count) {
  // The TrueType check comes before the empty check, so a current font that is not TrueType raises
  // the error even when count is 0.
  FontRecord* record = text::CurrentTrueType(canvas);
  if (count == 0) return 0;
  double sum = 0;
  uint32_t spaces = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Units that need the Unicode form take their advance from the TrueType font, or glyph 0's
    // width when the font lacks the character; other units are mapped to WinAnsi, use the 8-bit
    // widths, and only they count as spaces.
    if (NeedsUnicode(text[i])) {
      sum += text::ElementForCode(record->trueType->font, text[i]).advance;
    } else {
      const uint8_t byte = UnicodeToWinAnsi(text[i]);
      sum += record->metrics.widths[byte];
      if (byte == 32) ++spaces;
    }
  }
  return Finish(canvas, sum, spaces, count);
}

double CanvasGetTextWidth(PageCanvas* canvas, const char* text) {
  return CanvasMeasureText(canvas, text) * canvas->deviceScale;
}

double CanvasGetUnicodeTextWidth(PageCanvas* canvas, const uint16_t* text, uint32_t count) {
  return CanvasMeasureUnicode(canvas, text, count) * canvas->deviceScale;
}

}  // namespace tavex
