// Check boxes and radio buttons: the box, square or round, and the
// ZapfDingbats mark of the on state.
#include <algorithm>

#include "engine/content/canvas/paths.h"
#include "engine/content/fonts/document_fonts.h"
#include "engine/forms/appearance/field_appearance.h"

namespace tavex {

void FieldDrawCheckMark(PageCanvas* canvas, const FieldRecord* field, uint8_t on) {
  const double w = CanvasGetWidth(canvas);
  const double h = CanvasGetHeight(canvas);
  CanvasSaveState(canvas);
  CanvasSetLineWidth(canvas, field->box.borderWidth);
  CanvasSetStrokeColor(canvas, field->box.borderColor);
  CanvasSetFillColor(canvas, field->box.backgroundColor);
  if (field->markShape == kFieldMarkCircle) {
    // The circle stays 2 units inside the shorter side.
    CanvasCircle(canvas, w * 0.5, h * 0.5, std::min(w, h) * 0.5 - 2.0);
  } else {
    CanvasRectangle(canvas, 0, 0, w, h);
  }
  CanvasFillStroke(canvas);
  if (on) {
    const char mark[2] = {static_cast<char>(field->markChar & 0xFF), 0};
    const FieldFont font{1, kZapfDingbats, 0.75 * h, field->font.color};
    FieldBox box = field->box;
    // Centred in the upper 78 % of the box.
    box.rect = Rect{0, 0, w - 1.0, 0.78 * h};
    constexpr uint32_t kCentre = 4;
    FieldLayoutText(canvas, 1, FieldTextLayout{mark, font, box, kCentre, 0.0});
  }
  CanvasRestoreState(canvas);
}

}  // namespace tavex
