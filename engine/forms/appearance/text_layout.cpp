// One line of text placed in a box at one of nine positions, shrunk to fit
// when asked.
#include <cmath>
#include <utility>

#include "engine/content/fonts/document_fonts.h"
#include "engine/content/text/canvas_text.h"
#include "engine/forms/appearance/appearance_detail.h"
#include "engine/forms/appearance/field_appearance.h"

namespace tavex {
namespace {

constexpr double kShrinkStep = 0.1;

struct TextExtent {
  double width;   // canvas units
  double height;  // the ascent at the current size
};

TextExtent Measure(PageCanvas* canvas, const char* text) {
  const FontRecord* font = DocGetFont(canvas->document, canvas->fontIndex);
  return {text ? CanvasGetTextWidth(canvas, text) : 0.0,
          font->metrics.ascent * canvas->fontSize * 0.001};
}

bool Fits(const TextExtent& extent, double boxWidth, double boxHeight) {
  return !(boxWidth < extent.width || boxHeight < extent.height);
}

// The sizes tried are size - n x 0.1 for n = 0, 1, ..., and the first that
// fits, or the first that is not above 0, is taken. Stepping there one by
// one never ends once 0.1 is below the size's precision, so the step is
// computed: an appearance canvas has no character or word spacing, so width
// and ascent height grow in proportion to the size, and one measurement at
// size 1 gives the largest size that fits.
double FittingSize(PageCanvas* canvas, int32_t fontIndex, const char* text, double size,
                   double boxWidth, double boxHeight) {
  CanvasSetFont(canvas, fontIndex, 0, 1.0, 0);
  const TextExtent perPoint = Measure(canvas, text);
  // The largest size not above every limit; a box that no size above 0
  // fits gives -infinity.
  double limit = INFINITY;
  for (const auto& [extent, room] :
       {std::pair{perPoint.width, boxWidth}, std::pair{perPoint.height, boxHeight}}) {
    if (extent > 0) {
      limit = std::fmin(limit, room / extent);
    } else if (room < 0) {
      limit = -INFINITY;
    }
  }
  const double target = std::fmax(limit, 0.0);
  double steps = std::ceil((size - target) / kShrinkStep);
  // Rounding of the quotient can leave the step one off either way.
  if (size - steps * kShrinkStep > target) ++steps;
  if (steps > 1 && size - (steps - 1) * kShrinkStep <= target) --steps;
  const double fitting = size - steps * kShrinkStep;
  // Beyond the step's precision (or for an infinite size) the grid of
  // sizes no longer exists; the largest size that fits stands in for it.
  if (!(fitting <= target && fitting > target - kShrinkStep)) return target;
  return fitting;
}

}  // namespace

namespace appearance {

int32_t FontIndex(EngineDocument* document, const FieldFont& font) {
  if (font.standard) {
    // Field texts are WinAnsi bytes: the font must map them the same way,
    // or a reader draws other characters than the value holds.
    return static_cast<int32_t>(DocAddStandardFont(document, font.fontNumber, kWinAnsiEncoding));
  }
  return static_cast<int32_t>(font.fontNumber);
}

}  // namespace appearance

void FieldLayoutText(PageCanvas* canvas, uint8_t shrink, FieldTextLayout layout) {
  const int32_t fontIndex = appearance::FontIndex(canvas->document, layout.font);
  CanvasSetFont(canvas, fontIndex, 0, layout.font.size, 0);
  TextExtent extent = Measure(canvas, layout.text);
  const double x1 = layout.box.rect.left;
  const double y1 = layout.box.rect.bottom;  // the upper edge: canvas y grows down
  const double x2 = layout.box.rect.right;
  const double y2 = layout.box.rect.top;
  if (shrink && canvas->fontSize > 0.0 && !Fits(extent, x2 - x1, y2 - y1)) {
    const double size =
        FittingSize(canvas, fontIndex, layout.text, canvas->fontSize, x2 - x1, y2 - y1);
    CanvasSetFont(canvas, fontIndex, 0, size, 0);
    extent = Measure(canvas, layout.text);
  }
  CanvasSetFillColor(canvas, layout.font.color);
  const uint32_t position = layout.alignment <= 8 ? layout.alignment : 0;
  const uint32_t column = position % 3;
  const uint32_t row = position / 3;
  const double x = column == 0   ? x1
                   : column == 1 ? (x2 + x1 - extent.width) * 0.5
                                 : x2 - extent.width;
  const double y = row == 0 ? y1 : row == 1 ? (y2 + y1 - extent.height) * 0.5 : y2 - extent.height;
  CanvasTextOut(canvas, layout.text ? layout.text : "", x, y, layout.angle);
}

}  // namespace tavex
