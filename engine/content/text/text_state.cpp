// The canvas's text state: text objects, font selection, spacing, scaling,
// rendering mode and the text matrix.
#include <cmath>

#include "engine/content/canvas/canvas_detail.h"
#include "engine/content/text/text_detail.h"
#include "engine/core/objects/cos_put.h"

namespace tavex {
namespace text {

FontRecord* CurrentFont(PageCanvas* canvas) { return DocGetFont(canvas->document, canvas->fontIndex); }

// Raises kUnicodeForTrueTypeOnly when the current font is not TrueType; callers go on to use its
// trueType part.
FontRecord* CurrentTrueType(PageCanvas* canvas) {
  FontRecord* record = CurrentFont(canvas);
  if (record->kind != kFontTrueType) RaiseError(canvas->document->context, err::kUnicodeForTrueTypeOnly);
  return record;
}

void WriteLine(PageCanvas* canvas, const char* text) { CanvasWriteOperator(canvas, text); }

// Parentheses and backslash get a backslash, CR and LF become \r and \n, a zero byte becomes \000,
// and any other byte is written as is.
void WriteEscapedByte(EngineStream* stream, uint8_t byte) {
  switch (byte) {
    case '(':
    case ')':
    case '\\':
      StreamPutc(stream, '\\');
      StreamPutc(stream, byte);
      break;
    case '\r':
      StreamWriteString(stream, "\\r");
      break;
    case '\n':
      StreamWriteString(stream, "\\n");
      break;
    case 0:
      StreamWriteString(stream, "\\000");
      break;
    default:
      StreamPutc(stream, byte);
  }
}

void PositionText(PageCanvas* canvas, double x, double y, double angle) {
  // Each rotation step adds 90 degrees. Example: angle 0 at rotation 1 gives 90; an ascent of 800
  // at size 10 and device scale 1 gives d = 8, moving x by 8 and y by about 0.
  const double a = angle + 90.0 * canvas->rotation;
  double d = 0;
  if (!canvas->baselineMode) {
    // The ascent in canvas units: text positions are the top of the text.
    d = CurrentFont(canvas)->metrics.ascent * canvas->fontSize * 0.001 * canvas->deviceScale;
  }
  // At angle 0 only y moves, so sin and cos are not used there.
  if (a == 0) {
    y += d;
  } else {
    const double radians = M_PI * a * (1.0 / 180.0);
    x += std::sin(radians) * d;
    y += std::cos(radians) * d;
  }
  CanvasTransformPoint(canvas, x, y);
  CanvasSetTextMatrix(canvas, x, y, a);
}

}  // namespace text

namespace {

// A spacing in points as text space units: the size is in the matrix.
double TextSpace(const PageCanvas* canvas, double points) {
  // A size of 0 gives 0 rather than a division by zero.
  return canvas->fontSize != 0 ? points / canvas->fontSize : 0;
}

void WriteSpacing(PageCanvas* canvas, double points, const char* op) {
  CanvasWriteNumbers(canvas, {TextSpace(canvas, points)});
  CanvasWriteOperator(canvas, op);
}

// A spacing in points, written when it differs from the stored one.
void SetSpacing(PageCanvas* canvas, double points, double& stored, const char* op) {
  // The text object is opened even when the value is unchanged and nothing is written.
  CanvasBeginText(canvas);
  if (points == stored) return;
  stored = points;
  WriteSpacing(canvas, points, op);
}

void SelectFont(PageCanvas* canvas, int32_t fontIndex, uint8_t charset, double size,
                uint8_t underline, uint8_t strikeOut) {
  // The index must lie in [0, font count).
  if (fontIndex < 0 || static_cast<uint32_t>(fontIndex) >= DocFontCount(canvas->document)) {
    RaiseError(canvas->document->context, err::kOutOfBound);
  }
  canvas->underline = underline;
  canvas->strikeOut = strikeOut;
  canvas->characterSet = charset;
  // Tc and Tw are stored in points and written divided by the size, so a new size writes the
  // non-zero ones again.
  if (size != canvas->fontSize) {
    canvas->fontSize = size;
    // Spacings are written over the size: a new size needs them again.
    if (canvas->characterSpacing != 0) WriteSpacing(canvas, canvas->characterSpacing, " Tc");
    if (canvas->wordSpacing != 0) WriteSpacing(canvas, canvas->wordSpacing, " Tw");
  }
  // A new font is marked pending and its mode reset, so the next CanvasEmitFont writes Tf.
  if (fontIndex != canvas->fontIndex) {
    canvas->fontIndex = fontIndex;
    canvas->fontPending = 1;
    canvas->fontUnicodeMode = 0;
  }
}

}  // namespace

void CanvasBeginText(PageCanvas* canvas) {
  // BT is written once per open text object, and each new one resets the angle and origin used by
  // the decoration bars.
  if (canvas->inText) return;
  text::WriteLine(canvas, "BT");
  canvas->inText = 1;
  canvas->textAngle = 0;
  canvas->textOriginX = 0;
  canvas->textOriginY = 0;
}

void CanvasSetFont(PageCanvas* canvas, int32_t fontIndex, uint8_t underline, double size,
                   uint8_t strikeOut) {
  SelectFont(canvas, fontIndex, 0, size, underline, strikeOut);
}

void CanvasSetFontEx(PageCanvas* canvas, int32_t fontIndex, uint8_t charset, double size,
                     uint8_t underline, uint8_t strikeOut) {
  SelectFont(canvas, fontIndex, charset, size, underline, strikeOut);
}

void CanvasSetCharSpacing(PageCanvas* canvas, double value) {
  SetSpacing(canvas, value * canvas->unitScale, canvas->characterSpacing, " Tc");
}

// The value is in text space units and is stored as points. Example: 0.05 at size 12 stores 0.6,
// and nothing is written when 0.6 is already stored.
void CanvasSetCharSpacingText(PageCanvas* canvas, double value) {
  CanvasBeginText(canvas);
  const double points = value * canvas->fontSize;
  if (points == canvas->characterSpacing) return;
  canvas->characterSpacing = points;
  CanvasWriteNumbers(canvas, {value});
  CanvasWriteOperator(canvas, " Tc");
}

void CanvasSetWordSpacing(PageCanvas* canvas, double value) {
  SetSpacing(canvas, value * canvas->unitScale, canvas->wordSpacing, " Tw");
}

void CanvasSetHorizontalScaling(PageCanvas* canvas, double percent) {
  CanvasBeginText(canvas);
  if (percent == canvas->horizontalScaling) return;
  canvas->horizontalScaling = percent;
  CanvasWriteNumbers(canvas, {percent});
  CanvasWriteOperator(canvas, " Tz");
}

// The mode is written every time, with no check against the stored one.
void CanvasSetTextRenderMode(PageCanvas* canvas, int32_t mode) {
  CanvasBeginText(canvas);
  StreamWriteInteger(canvas->content, mode);
  CanvasWriteOperator(canvas, " Tr");
  canvas->renderingMode = static_cast<uint32_t>(mode);
}

void CanvasSetTextBaseline(PageCanvas* canvas, uint8_t baseline) { canvas->baselineMode = baseline; }

void CanvasSetTextMatrix(PageCanvas* canvas, double x, double y, double angle) {
  CanvasBeginText(canvas);
  // The size goes into the matrix, which is why fonts are set with size 1 in Tf.
  const double theta = M_PI * angle * (1.0 / 180.0);
  canvas->textAngle = angle;
  double c = std::cos(theta) * canvas->fontSize;
  double s = std::sin(theta) * canvas->fontSize;
  // With a world or placement transform active, the rotation is combined with directionMatrix
  // after c and s are rounded to float precision.
  if (!canvas->worldActive && !canvas->placementActive) {
    CanvasWriteNumbers(canvas, {c, s, -s, c, x, y});
  } else {
    const Matrix& d = canvas->directionMatrix;
    c = static_cast<float>(c);
    s = static_cast<float>(s);
    CanvasWriteNumbers(canvas, {c * d.a - s * d.c, s * d.a + c * d.c, c * d.b - s * d.d,
                                s * d.b + c * d.d, x, y});
  }
  CanvasWriteOperator(canvas, " Tm");
  // The origin is kept for the decoration bars.
  canvas->textOriginX = x;
  canvas->textOriginY = y;
}

void CanvasEmitFont(PageCanvas* canvas, uint8_t unicodeMode) {
  // Tf is written only when the font is pending or the requested form differs from the one last
  // emitted.
  if (!canvas->fontPending && canvas->fontUnicodeMode == unicodeMode) return;
  EngineDocument* document = canvas->document;
  FontRecord* record = text::CurrentFont(canvas);
  CosObject* font = nullptr;
  // Standard and Type1 fonts have only the 8-bit form and raise an error for the Unicode one;
  // TrueType fonts have their dictionaries for the requested form ensured before use.
  switch (record->kind) {
    case kFontStandard:
      if (unicodeMode) RaiseError(document->context, err::kUnicodeForTrueTypeOnly);
      font = record->fontDict;
      break;
    case kFontType1:
      if (unicodeMode) RaiseError(document->context, err::kUnicodeForTrueTypeOnly);
      font = record->type1->fontDict;
      break;
    case kFontTrueType:
      if (unicodeMode) {
        FontEnsureUnicodeDicts(document, record);
        font = record->trueType->unicode->type0;
      } else {
        FontEnsureAnsiDicts(document, record);
        font = record->trueType->ansi->fontDict;
      }
      break;
  }
  // When the form resources are a dictionary, the font is also added to their Font dictionary,
  // which is created first if that entry is not a dictionary.
  if (canvas->formResources->kind == kCosDict) {
    const Atom fontKey = WellKnownAtom(document->context, kNameFont);
    CosObject* fonts = CosDictGet(canvas->formResources, fontKey);
    if (fonts->kind != kCosDict) {
      CosDictPutOrFree(canvas->formResources, fontKey, CosNewDict(document, 0, 5));
      fonts = CosDictGet(canvas->formResources, fontKey);
    }
    uint32_t counter = 0;
    DictAddUniqueKey(document, fonts, "Fnt", counter, font);
  }
  const Atom key = CanvasResourceKey(canvas, kNameFont, "Fnt", canvas->fontNameCounter, font);
  CanvasWriteName(canvas, key);
  CanvasWriteOperator(canvas, " 1 Tf");
  canvas->fontPending = 0;
  // The save depth at which the font was set is recorded along with the mode and resource key.
  canvas->fontDepth = static_cast<int32_t>(canvas->saveDepth);
  canvas->fontUnicodeMode = unicodeMode;
  canvas->fontResourceKey = key;
}

void PointRotate(double& outX, double& outY, double x, double y, double angle) {
  // The angle is in degrees and turns counterclockwise. Example: (1, 0) at 90 degrees becomes
  // about (0, 1).
  const double a = angle * 0.017453292519943295;
  outX = x * std::cos(a) - y * std::sin(a);
  outY = x * std::sin(a) + y * std::cos(a);
}

}  // namespace tavex
