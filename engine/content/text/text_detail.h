// Internals shared by the canvas text writers.
#pragma once

#include <cstdint>

#include "engine/content/fonts/document_fonts.h"
#include "engine/content/text/canvas_text.h"
#include "engine/core/base/engine_buffer.h"

namespace tavex::text {

// The current font; 7 when none is selected.
FontRecord* CurrentFont(PageCanvas* canvas);
// The current font when it is TrueType, else 0x30003.
FontRecord* CurrentTrueType(PageCanvas* canvas);

// One byte of a literal string, escaped as LiteralEscape does.
void WriteEscapedByte(EngineStream* stream, uint8_t byte);
void WriteLine(PageCanvas* canvas, const char* text);

// The code page 8-bit text is read in under the canvas's character set, or
// 0 for WinAnsi text.
uint32_t TextCodePage(const PageCanvas* canvas);
// The text converted to UTF-16 code units; false (and nothing) when the
// conversion gives no units.
bool ConvertCodePage(EngineContext* context, uint32_t codePage, const char* text,
                     EngineBuffer& units);

// What a UTF-16 unit or a glyph shows: its code, its glyph, its advance in
// 1/1000 em, and whether it needs the Unicode (glyph index) form.
struct TextElement {
  uint16_t code;
  uint16_t glyph;
  uint16_t advance;
  uint8_t unicode;
};
TextElement ElementForCode(const TrueTypeFont* font, uint16_t code);
TextElement ElementForGlyph(const TrueTypeFont* font, uint16_t glyph);
// The elements of UTF-16 text (glyphs clear) or of glyph indices (set).
void CollectElements(const TrueTypeFont* font, const uint16_t* items, uint32_t count, bool glyphs,
                     EngineBuffer& elements);
inline const TextElement* Elements(const EngineBuffer& elements) {
  return reinterpret_cast<const TextElement*>(elements.data());
}
// Marks the element's glyph used in the Unicode form (its character entry,
// or the glyph alone), setting the part pending when that is new.
void UseUnicodeElement(FontRecord* record, const TextElement& element);

// Positions text like CanvasTextOut: angle plus the rotation, the ascent
// offset unless in baseline mode, then the text matrix.
void PositionText(PageCanvas* canvas, double x, double y, double angle);

// x scale over unit scale: points of text to the bar lengths' units.
inline double DecorationRatio(const PageCanvas* canvas) {
  return canvas->xScale / canvas->unitScale;
}

}  // namespace tavex::text
