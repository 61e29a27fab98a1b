// List boxes: the items in lines of the font's line height, from the page
// of lines that holds the selection, the selected one on a bar.
#include <cmath>

#include "engine/content/canvas/paths.h"
#include "engine/content/fonts/document_fonts.h"
#include "engine/content/text/canvas_text.h"
#include "engine/forms/appearance/appearance_detail.h"
#include "engine/forms/appearance/field_appearance.h"

namespace tavex {
namespace {

// Line height over ascent of the standard fonts, by StandardFont number.
constexpr double kStandardLineHeightFactors[] = {
    1.588, 1.635, 1.588, 1.635,  // Helvetica
    1.82,  1.82,  1.794, 1.8,    // Times
    1.518, 1.566, 1.516, 1.566,  // Courier
    1.303,                       // Symbol
    0.963,                       // ZapfDingbats
};

constexpr double kOtherFontLineHeightFactor = 1.6;

// Items start 1 unit from the left edge.
constexpr double kItemLeft = 1.0;

// The number of whole lines of the given height in the canvas, at most
// count: none when the height is not above 0 (or not a number).
uint32_t VisibleLines(double canvasHeight, double lineHeight, uint32_t count) {
  if (!(lineHeight > 0)) return 0;
  const double lines = std::trunc(canvasHeight / lineHeight);
  if (!(lines >= 1)) return 0;
  return lines >= count ? count : static_cast<uint32_t>(lines);
}

}  // namespace

double FieldLineHeightFactor(uint8_t standard, uint32_t fontNumber) {
  if (!standard || fontNumber > kZapfDingbats) return kOtherFontLineHeightFactor;
  return kStandardLineHeightFactors[fontNumber];
}

void FieldDrawListBox(PageCanvas* canvas, const FieldRecord* field, char* const* items,
                      uint32_t count, uint32_t selection, uint32_t* topIndex) {
  const FieldFont& font = field->font;
  appearance::DrawFilledBox(canvas, field->box);
  CanvasSetFont(canvas, appearance::FontIndex(canvas->document, font), 0, font.size, 0);
  const double ascent =
      DocGetFont(canvas->document, canvas->fontIndex)->metrics.ascent * canvas->fontSize * 0.001;
  const double gap = (FieldLineHeightFactor(font.standard, font.fontNumber) - 1.0) * ascent;
  const double lineHeight = gap + ascent;
  const uint32_t visible = VisibleLines(CanvasGetHeight(canvas), lineHeight, count);
  CanvasAppendText(canvas, "/Tx BMC ");
  CanvasSaveState(canvas);
  CanvasSetFillColor(canvas, font.color);
  // Line k's text top: half the gap below the line's upper edge.
  const auto lineTop = [&](uint32_t k) { return k * lineHeight + gap * 0.5; };
  if (selection == kFieldNoSelection || selection >= count) {
    CanvasSetFillColor(canvas, font.color);
    for (uint32_t k = 0; k < visible; ++k) {
      CanvasTextOut(canvas, items[k], kItemLeft, lineTop(k), 0);
    }
    *topIndex = kFieldNoTopIndex;
  } else if (visible == 0) {
    // No whole line fits: nothing shows the selection.
    *topIndex = kFieldNoTopIndex;
  } else {
    // The page of visible lines that holds the selection.
    const uint32_t top = selection / visible * visible;
    const uint32_t shown = count - top < visible ? count - top : visible;
    for (uint32_t k = 0; k < shown; ++k) {
      const char* item = items[top + k];
      if (top + k != selection) {
        CanvasSetFillColor(canvas, font.color);
        CanvasTextOut(canvas, item, kItemLeft, lineTop(k), 0);
        continue;
      }
      CanvasEndText(canvas);
      CanvasSetFillColor(canvas, font.color);
      CanvasEndPath(canvas);
      CanvasRectangle(canvas, 0, k * lineHeight, CanvasGetWidth(canvas),
                      (k + 1) * lineHeight + gap * 0.5);
      CanvasFill(canvas);
      CanvasSetFillColor(canvas, appearance::InverseColor(font.color));
      CanvasTextOut(canvas, item, kItemLeft, lineTop(k), 0);
    }
    *topIndex = top;
  }
  CanvasRestoreState(canvas);
  CanvasAppendText(canvas, " EMC\n");
}

}  // namespace tavex
