// Push buttons: a bevel of two bands around the background and the caption
// centred inside, raised for the normal appearance and pressed for the
// down appearance.
#include <initializer_list>

#include "engine/content/canvas/paths.h"
#include "engine/forms/appearance/field_appearance.h"

namespace tavex {
namespace {

constexpr uint32_t kCentre = 4;

struct Point {
  double x, y;
};

// A closed band from (0, H) round the given corners back to (0, H), filled.
void FillBand(PageCanvas* canvas, DeviceColor color, double h,
              std::initializer_list<Point> corners) {
  CanvasSetFillColor(canvas, color);
  CanvasMoveTo(canvas, 0, h);
  for (const Point& p : corners) CanvasLineTo(canvas, p.x, p.y);
  CanvasLineTo(canvas, 0, h);
  CanvasFill(canvas);
}

void DrawCaption(PageCanvas* canvas, const FieldRecord* field, Rect area) {
  FieldBox box = field->box;
  box.rect = area;
  FieldLayoutText(canvas, 1, FieldTextLayout{field->text, field->font, box, kCentre, 0.0});
}

}  // namespace

void FieldDrawBevel(PageCanvas* canvas, const FieldRecord* field, DeviceColor upperLeft,
                    DeviceColor lowerRight) {
  const double w = CanvasGetWidth(canvas);
  const double h = CanvasGetHeight(canvas);
  const double i = field->captionInset;
  CanvasSaveState(canvas);
  CanvasSetLineWidth(canvas, field->box.borderWidth);
  FillBand(canvas, upperLeft, h, {{0, 0}, {w, 0}, {w - i, i}, {i, i}, {i, h - i}});
  FillBand(canvas, lowerRight, h, {{w, h}, {w, 0}, {w - i, i}, {w - i, h - i}, {i, h - i}});
  CanvasSetFillColor(canvas, field->box.backgroundColor);
  CanvasRectangle(canvas, i, i, w - i, h - i);
  CanvasFill(canvas);
  if (!FieldColorIsNone(field->box.borderColor)) {
    CanvasSetStrokeColor(canvas, field->box.borderColor);
    CanvasRectangle(canvas, 0, 0, w, h);
    CanvasStroke(canvas);
  }
  CanvasRestoreState(canvas);
}

void FieldDrawPushButtonNormal(PageCanvas* canvas, const FieldRecord* field) {
  const DeviceColor background = field->box.backgroundColor;
  FieldDrawBevel(canvas, field, FieldColorLighter(background), FieldColorDarker(background));
  const double i = field->captionInset;
  DrawCaption(canvas, field, Rect{i, i, CanvasGetWidth(canvas) - i, CanvasGetHeight(canvas) - i});
}

void FieldDrawPushButtonDown(PageCanvas* canvas, FieldRecord* field) {
  // Narrower bands; the record keeps the reduced inset.
  field->captionInset = field->captionInset * 2.0 * (1.0 / 3.0);
  const DeviceColor background = field->box.backgroundColor;
  FieldDrawBevel(canvas, field, FieldColorDarker(background), FieldColorLighter(background));
  const double i = field->captionInset;
  // One unit higher than the inset alone gives (y grows downwards).
  DrawCaption(canvas, field,
              Rect{i, i - 1.0, CanvasGetWidth(canvas) - i, CanvasGetHeight(canvas) - i - 1.0});
}

}  // namespace tavex
