// Graphics-state operators: save and restore, dashes, flatness, colours,
// line parameters, named graphics states and raw operator text.
#include <algorithm>
#include <cstdint>

#include "engine/content/canvas/canvas.h"
#include "engine/content/canvas/canvas_detail.h"

namespace tavex {
namespace {

// Values below 0 become 0 and values above 1 become 1; a NaN fails both comparisons and comes back
// unchanged.
double Clamped(double value) { return value < 0 ? 0 : value > 1 ? 1 : value; }

// One colour line: the components, each clamped to 0..1, and the operator
// for the colour space; other component counts write nothing.
void WriteColor(PageCanvas* canvas, const DeviceColor& color, bool stroke) {
  const double* v = color.values;
  // The component count picks the operator family: 1 is gray (g/G), 3 is RGB (rg/RG) and 4 is CMYK
  // (k/K). For example, a fill of 0.2, 1.5, -1 writes 0.2, 1 and 0 before rg.
  switch (color.components) {
    case 1:
      CanvasWriteNumbers(canvas, {Clamped(v[0])});
      CanvasWriteOperator(canvas, stroke ? " G" : " g");
      break;
    case 3:
      CanvasWriteNumbers(canvas, {Clamped(v[0]), Clamped(v[1]), Clamped(v[2])});
      CanvasWriteOperator(canvas, stroke ? " RG" : " rg");
      break;
    case 4:
      CanvasWriteNumbers(canvas, {Clamped(v[0]), Clamped(v[1]), Clamped(v[2]), Clamped(v[3])});
      CanvasWriteOperator(canvas, stroke ? " K" : " k");
      break;
    default:
      break;
  }
}

// No blank is written before the integer, so op must start with one.
void WriteInteger(PageCanvas* canvas, int32_t value, const char* op) {
  StreamWriteInteger(canvas->content, value);
  CanvasWriteOperator(canvas, op);
}

}  // namespace

void CanvasEndText(PageCanvas* canvas) {
  // Repeated calls write at most one ET, because inText is cleared after the first.
  if (!canvas->inText) return;
  CanvasWriteOperator(canvas, "ET");
  canvas->inText = 0;
}

void CanvasSaveState(PageCanvas* canvas) {
  // Text is ended first so that q never lands inside a text object. saveDepth counts the q lines
  // so that a restore never writes a Q without a matching q.
  CanvasEndText(canvas);
  CanvasWriteOperator(canvas, "q");
  ++canvas->saveDepth;
}

void CanvasRestoreState(PageCanvas* canvas) {
  if (canvas->saveDepth == 0) return;
  CanvasEndText(canvas);
  CanvasWriteOperator(canvas, "Q");
  --canvas->saveDepth;
  // The restored state no longer holds the font the text last selected.
  if (canvas->fontDepth > static_cast<int64_t>(canvas->saveDepth)) canvas->fontPending = 1;
}

void CanvasSetDash(PageCanvas* canvas, const char* dash) {
  CanvasEndText(canvas);
  // The dash text is written as given, with nothing checked or added.
  StreamWriteString(canvas->content, dash);
  CanvasWriteOperator(canvas, " d");
}

void CanvasClearDash(PageCanvas* canvas) { CanvasSetDash(canvas, "[] 0"); }

void CanvasSetFlatness(PageCanvas* canvas, int32_t flatness) {
  CanvasEndText(canvas);
  // For example, 150 writes "100 i" and -5 writes "0 i".
  WriteInteger(canvas, std::clamp(flatness, 0, 100), " i");
}

void CanvasSetFillColor(PageCanvas* canvas, DeviceColor color) {
  WriteColor(canvas, color, false);
}

void CanvasSetStrokeColor(PageCanvas* canvas, DeviceColor color) {
  WriteColor(canvas, color, true);
}

void CanvasSetColor(PageCanvas* canvas, DeviceColor color) {
  // This writes two lines, fill then stroke; each is skipped when the count is not 1, 3 or 4.
  WriteColor(canvas, color, false);
  WriteColor(canvas, color, true);
}

void CanvasSetFillColorRef(PageCanvas* canvas, const DeviceColor* color) {
  CanvasSetFillColor(canvas, *color);
}

void CanvasSetStrokeColorRef(PageCanvas* canvas, const DeviceColor* color) {
  CanvasSetStrokeColor(canvas, *color);
}

void CanvasSetColorRef(PageCanvas* canvas, const DeviceColor* color) {
  CanvasSetColor(canvas, *color);
}

void CanvasSetLineWidth(PageCanvas* canvas, double width) {
  // xScale converts canvas units to points. It equals unitScale, placement.a times unitScale, or
  // the world-transform factor. At resolution 144 the unitScale is 0.5, so a width of 4 writes 2.
  CanvasWriteNumbers(canvas, {width * canvas->xScale});
  CanvasWriteOperator(canvas, " w");
}

void CanvasSetLineJoin(PageCanvas* canvas, int32_t join) { WriteInteger(canvas, join, " j"); }

void CanvasSetLineCap(PageCanvas* canvas, int32_t cap) { WriteInteger(canvas, cap, " J"); }

void CanvasSetMiterLimit(PageCanvas* canvas, double limit) {
  CanvasWriteNumbers(canvas, {limit * canvas->unitScale});
  CanvasWriteOperator(canvas, " M");
}

void CanvasSetExtGState(PageCanvas* canvas, uint32_t index) {
  EngineDocument* document = canvas->document;
  const ElementVector* states = document->extGStates;
  // This raises when the document has no graphics-state list or the index is past its end.
  if (!states || index >= states->count) RaiseError(document->context, err::kOutOfBound);
  // An entry holds its ExtGState dictionary object first.
  CosObject* state = *static_cast<CosObject**>(ElementVectorAt(states, index));
  // A dictionary already listed in the resources keeps its key; otherwise a new "GS" name is
  // added.
  const Atom key = CanvasResourceKey(canvas, kNameExtGState, "GS",
                                     canvas->graphicsStateNameCounter, state);
  CanvasWriteName(canvas, key);
  CanvasWriteOperator(canvas, " gs");
}

void CanvasAppendLine(PageCanvas* canvas, const char* text) {
  CanvasAppendText(canvas, text);
  // The line end is LF for page contents and a blank for appearance streams.
  StreamPutc(canvas->content, canvas->lineEnd);
}

void CanvasAppendText(PageCanvas* canvas, const char* text) {
  // The text is appended verbatim, without ending an open text object.
  StreamWriteString(canvas->content, text);
}

}  // namespace tavex
