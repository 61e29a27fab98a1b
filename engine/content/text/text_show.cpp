// Showing text: positioning, 8-bit literal strings, glyph-index hex strings
// switching between a TrueType font's two forms, and underline and
// strike-out bars.
#include <cmath>

#include "engine/content/canvas/canvas_detail.h"
#include "engine/content/text/text_detail.h"
#include "engine/core/base/writers.h"

namespace tavex {
namespace text {

// The unicode flag depends only on the code, so it is the same whether or not the font has a
// character entry for it.
TextElement ElementForCode(const TrueTypeFont* font, uint16_t code) {
  const TrueTypeCharEntry* entry = TrueTypeLookupChar(font, code);
  // A character the font lacks shows glyph 0.
  const uint16_t glyph = entry ? entry->glyph : 0;
  const uint16_t advance = entry ? entry->width : TrueTypeGlyphWidth(font, 0);
  return {code, glyph, advance, static_cast<uint8_t>(NeedsUnicode(code))};
}

// Without a character entry the code is 0, which UseUnicodeElement later treats as having no
// character entry.
TextElement ElementForGlyph(const TrueTypeFont* font, uint16_t glyph) {
  const TrueTypeCharEntry* entry = TrueTypeLookupGlyph(font, glyph);
  const uint16_t code = entry ? entry->code : 0;
  // A glyph no character maps to is shown by its index.
  const uint8_t unicode = entry ? static_cast<uint8_t>(NeedsUnicode(code)) : 1;
  return {code, glyph, TrueTypeGlyphWidth(font, glyph), unicode};
}

// One element is appended per item in order, so element i describes items[i]; the buffer is read
// back through Elements.
void CollectElements(const TrueTypeFont* font, const uint16_t* items, uint32_t count, bool glyphs,
                     EngineBuffer& elements) {
  for (uint32_t i = 0; i < count; ++i) {
    const TextElement element = glyphs ? ElementForGlyph(font, items[i]) : ElementForCode(font, items[i]);
    elements.Append(&element, sizeof element);
  }
}

// When the code's character entry still maps to the element's glyph, the entry is marked;
// otherwise only the glyph is marked. fresh is true only when the mark is new, and a glyph index
// at or past glyphCount never counts as fresh. A fresh mark sets pending on the Unicode part.
void UseUnicodeElement(FontRecord* record, const TextElement& element) {
  TrueTypeFont* font = record->trueType->font;
  TrueTypeCharEntry* entry = TrueTypeLookupChar(font, element.code);
  bool fresh;
  if (entry && entry->glyph == element.glyph && element.code != 0) {
    fresh = !entry->used;
    entry->used = 1;
  } else {
    fresh = element.glyph < font->glyphCount && !font->glyphs[element.glyph].used;
    TrueTypeUseGlyph(font, element.glyph);
  }
  if (fresh) record->trueType->unicode->pending = 1;
}

}  // namespace text

namespace {

using text::TextElement;

// The Unicode form is a hex string in angle brackets and the 8-bit form a literal string in
// parentheses, so the closer must match the mode the string was opened in.
void CloseString(PageCanvas* canvas, uint8_t unicodeMode) {
  text::WriteLine(canvas, unicodeMode ? "> Tj" : ") Tj");
}

// One bar of a decoration from (x0, y0), w long and h high, along angle.
void TextBar(PageCanvas* canvas, double x0, double y0, double w, double h, double angle) {
  // Any open text object is ended before the bar's path is written.
  CanvasEndText(canvas);
  // Unrotated, the bar is one rectangle of height -h; rotated, the corners (w,0), (w,h), (0,h) and
  // (0,0) are turned by angle about (x0,y0) and joined by lines from that start point.
  if (angle == 0) {
    CanvasWriteNumbers(canvas, {x0, y0, w, -h});
    CanvasWriteOperator(canvas, " re");
  } else {
    const double corners[4][2] = {{w, 0}, {w, h}, {0, h}, {0, 0}};
    CanvasWriteNumbers(canvas, {x0, y0});
    CanvasWriteOperator(canvas, " m");
    for (const auto& corner : corners) {
      double dx, dy;
      PointRotate(dx, dy, corner[0], corner[1], angle);
      CanvasWriteNumbers(canvas, {x0 + dx, y0 + dy});
      CanvasWriteOperator(canvas, " l");
    }
  }
  // Rendering mode 2 fills and strokes the bar, 1 strokes it, and every other mode fills it.
  switch (canvas->renderingMode) {
    case 2:
      CanvasWriteOperator(canvas, "B");
      break;
    case 1:
      CanvasWriteOperator(canvas, "S");
      break;
    default:
      CanvasWriteOperator(canvas, "f");
      break;
  }
}

// Writes elements, switching between the font's 8-bit and Unicode forms;
// returns the sum of advances (1/1000 em) and the count of spaces.
void WriteElements(PageCanvas* canvas, FontRecord* record, const TextElement* elements,
                   uint32_t count, double& sum, uint32_t& spaces) {
  EngineStream* out = canvas->content;
  // elements[0] is read unconditionally, so count must be at least 1; WriteTrueTypeItems returns
  // before this on 0.
  uint8_t mode = elements[0].unicode;
  CanvasEmitFont(canvas, mode);
  StreamPutc(out, mode ? '<' : '(');
  for (uint32_t i = 0; i < count; ++i) {
    const TextElement& element = elements[i];
    // A change of form closes the open string and emits the font again in the new mode. Example:
    // codes A, X, B where only X needs the Unicode form give three strings, (A), <XXXX> and (B),
    // each after its own font emission.
    if (element.unicode != mode) {
      CloseString(canvas, mode);
      mode = element.unicode;
      CanvasEmitFont(canvas, mode);
      StreamPutc(out, mode ? '<' : '(');
    }
    // In the Unicode form the glyph index is written as four hex digits and its advance comes from
    // the element; spaces are counted only among 8-bit bytes, so word spacing applies to those
    // alone.
    if (mode) {
      StreamWriteHex4(out, element.glyph);
      text::UseUnicodeElement(record, element);
      sum += element.advance;
    } else {
      const uint8_t byte = UnicodeToWinAnsi(element.code);
      text::WriteEscapedByte(out, byte);
      FontMarkUsedCode(record, byte);
      sum += record->metrics.widths[byte];
      if (byte == 32) ++spaces;
    }
  }
  CloseString(canvas, mode);
}

void WriteTrueTypeElements(PageCanvas* canvas, FontRecord* record, const TextElement* elements,
                           uint32_t count) {
  double sum = 0;
  uint32_t spaces = 0;
  WriteElements(canvas, record, elements, count, sum, spaces);
  if (!canvas->underline && !canvas->strikeOut) return;
  // The width is figured as in CanvasMeasureUnicode, with character spacing added once per
  // element.
  double width = sum * canvas->fontSize * 0.001;
  if (canvas->wordSpacing > 0) width += spaces * canvas->wordSpacing;
  if (canvas->characterSpacing > 0) width += count * canvas->characterSpacing;
  if (canvas->horizontalScaling != 100) width *= canvas->horizontalScaling * 0.01;
  CanvasDrawTextDecorations(canvas, width * text::DecorationRatio(canvas));
}

}  // namespace

void CanvasTextOut(PageCanvas* canvas, const char* text, double x, double y, double angle) {
  // A null string writes nothing; the Unicode and glyph variants have no such check.
  if (!text) return;
  text::PositionText(canvas, x, y, angle);
  CanvasWriteText(canvas, text);
}

void CanvasTextOutUnicode(PageCanvas* canvas, const uint16_t* text, uint32_t count, double x,
                          double y, double angle) {
  text::PositionText(canvas, x, y, angle);
  CanvasWriteUnicodeText(canvas, text, count);
}

void CanvasTextOutGlyphs(PageCanvas* canvas, const uint16_t* glyphs, uint32_t count, double x,
                         double y, double angle) {
  text::PositionText(canvas, x, y, angle);
  CanvasWriteGlyphs(canvas, glyphs, count);
}

void CanvasWriteText(PageCanvas* canvas, const char* text) {
  // textUsed is set before the code page branch, so it is set even when the conversion gives no
  // units.
  canvas->textUsed = 1;
  const uint32_t codePage = text::TextCodePage(canvas);
  if (codePage != 0) {
    EngineBuffer units(canvas->document->context);
    if (!text::ConvertCodePage(canvas->document->context, codePage, text, units)) return;
    CanvasWriteUnicodeText(canvas, reinterpret_cast<const uint16_t*>(units.data()),
                           static_cast<uint32_t>(units.size() / 2));
    return;
  }
  // The 8-bit path emits the font in 8-bit mode, marks every byte used, and writes each byte
  // escaped into one literal string.
  CanvasEmitFont(canvas, 0);
  FontMarkUsedChars(text::CurrentFont(canvas), reinterpret_cast<const uint8_t*>(text));
  StreamPutc(canvas->content, '(');
  for (const char* c = text; *c; ++c) text::WriteEscapedByte(canvas->content, static_cast<uint8_t>(*c));
  CloseString(canvas, 0);
  // The decoration width comes from measuring the same text again; CanvasDrawTextDecorations
  // returns at once when neither bar is on.
  CanvasDrawTextDecorations(canvas, CanvasMeasureText(canvas, text) * text::DecorationRatio(canvas));
}

namespace {

void WriteTrueTypeItems(PageCanvas* canvas, const uint16_t* items, uint32_t count, bool glyphs) {
  // Empty input returns before the TrueType check, so no error is raised for it.
  if (count == 0) return;
  FontRecord* record = text::CurrentTrueType(canvas);
  EngineBuffer elements(canvas->document->context);
  text::CollectElements(record->trueType->font, items, count, glyphs, elements);
  WriteTrueTypeElements(canvas, record, text::Elements(elements), count);
}

}  // namespace

void CanvasWriteUnicodeText(PageCanvas* canvas, const uint16_t* text, uint32_t count) {
  WriteTrueTypeItems(canvas, text, count, false);
}

void CanvasWriteGlyphs(PageCanvas* canvas, const uint16_t* glyphs, uint32_t count) {
  WriteTrueTypeItems(canvas, glyphs, count, true);
}

// Bars start at the origin stored by the last text matrix and follow its angle. The underline lies
// 3 × r across from the baseline on one side, the strike-out a quarter of the size × r on the
// other, each 5% of the size × xScale thick. Example at angle 0, r 1, size 12: underline at oy −
// 3, strike-out at oy + 3.
void CanvasDrawTextDecorations(PageCanvas* canvas, double width) {
  if (!canvas->underline && !canvas->strikeOut) return;
  const double angle = canvas->textAngle;
  const double radians = M_PI * angle * (1.0 / 180.0);
  const double ox = canvas->textOriginX;
  const double oy = canvas->textOriginY;
  const double r = text::DecorationRatio(canvas);
  const double size = canvas->fontSize;
  const double h = -size * 0.05 * canvas->xScale;
  if (canvas->underline) {
    TextBar(canvas, ox + std::sin(radians) * 3 * r, oy - std::cos(radians) * 3 * r, width, h, angle);
  }
  if (canvas->strikeOut) {
    const double q = r * size * 0.25;
    TextBar(canvas, ox - std::sin(radians) * q, oy + std::cos(radians) * q, width, h, angle);
  }
}

}  // namespace tavex
