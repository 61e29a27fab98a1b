// Edit boxes and combo boxes: a filled, outlined box with one line of text.
#include "engine/content/canvas/paths.h"
#include "engine/content/text/canvas_text.h"
#include "engine/forms/appearance/appearance_detail.h"
#include "engine/forms/appearance/field_appearance.h"

namespace tavex {
namespace {

// The text sits in the inner box, 2 units inside every edge.
constexpr double kTextInset = 2.0;

void DrawTextBox(PageCanvas* canvas, const FieldRecord* field, uint32_t alignment) {
  appearance::DrawFilledBox(canvas, field->box);
  const double w = CanvasGetWidth(canvas);
  const double h = CanvasGetHeight(canvas);
  CanvasAppendText(canvas, "/Tx BMC ");
  CanvasSaveState(canvas);
  // The inner box is written as a path with no painting operator of its
  // own; the text object follows it.
  CanvasRectangle(canvas, kTextInset, kTextInset, w - kTextInset, h - kTextInset);
  CanvasBeginText(canvas);
  FieldBox inner = field->box;
  inner.rect = Rect{kTextInset, kTextInset, w - kTextInset, h - kTextInset};
  FieldLayoutText(canvas, 0, FieldTextLayout{field->text, field->font, inner, alignment, 0.0});
  CanvasEndText(canvas);
  CanvasRestoreState(canvas);
  CanvasAppendText(canvas, "EMC ");
}

}  // namespace

namespace appearance {

void DrawFilledBox(PageCanvas* canvas, const FieldBox& box) {
  CanvasSetStrokeColor(canvas, box.borderColor);
  CanvasSetLineWidth(canvas, box.borderWidth);
  CanvasSetFillColor(canvas, box.backgroundColor);
  CanvasRectangle(canvas, 0, 0, CanvasGetWidth(canvas), CanvasGetHeight(canvas));
  CanvasFillStroke(canvas);
}

}  // namespace appearance

void FieldDrawTextAppearance(PageCanvas* canvas, const FieldRecord* field) {
  DrawTextBox(canvas, field, field->alignment);
}

void FieldDrawComboBox(PageCanvas* canvas, const FieldRecord* field) {
  constexpr uint32_t kMiddleLeft = 3;
  DrawTextBox(canvas, field, kMiddleLeft);
}

}  // namespace tavex
