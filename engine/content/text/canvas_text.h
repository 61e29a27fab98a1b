// Text on a page canvas in the fonts of the document's font list: the text
// state, text objects, font selection into the resources, literal strings
// of 8-bit codes and hex strings of glyph indices, measuring, underline and
// strike-out bars, and text placed by explicit per-character advances.
//
// Sizes and spacings are in points, positions in canvas units (y down),
// angles in degrees counter-clockwise as displayed. The size is folded into
// the text matrix and every font is selected at size 1, so spacings are
// written in text space: points divided by the size.
#pragma once

#include <cstdint>

#include "engine/content/canvas/canvas.h"

namespace tavex {

void CanvasBeginText(PageCanvas* canvas);
// A font index not below the font list's count raises 7.
void CanvasSetFont(PageCanvas* canvas, int32_t fontIndex, uint8_t underline, double size,
                   uint8_t strikeOut);
// The same with the Windows character set 8-bit text is read in.
void CanvasSetFontEx(PageCanvas* canvas, int32_t fontIndex, uint8_t charset, double size,
                     uint8_t underline, uint8_t strikeOut);
// Spacings in canvas units (written as points over the size) and in text
// space units.
void CanvasSetCharSpacing(PageCanvas* canvas, double value);
void CanvasSetCharSpacingText(PageCanvas* canvas, double value);
void CanvasSetWordSpacing(PageCanvas* canvas, double value);
void CanvasSetHorizontalScaling(PageCanvas* canvas, double percent);
void CanvasSetTextRenderMode(PageCanvas* canvas, int32_t mode);
// X, Y in PDF user space.
void CanvasSetTextMatrix(PageCanvas* canvas, double x, double y, double angle);
// Set: text positions are baseline origins; clear: the top of the text.
void CanvasSetTextBaseline(PageCanvas* canvas, uint8_t baseline);

void CanvasTextOut(PageCanvas* canvas, const char* text, double x, double y, double angle);
void CanvasTextOutUnicode(PageCanvas* canvas, const uint16_t* text, uint32_t count, double x,
                          double y, double angle);
void CanvasTextOutGlyphs(PageCanvas* canvas, const uint16_t* glyphs, uint32_t count, double x,
                         double y, double angle);
void CanvasWriteText(PageCanvas* canvas, const char* text);
// TrueType fonts only (0x30003 otherwise).
void CanvasWriteUnicodeText(PageCanvas* canvas, const uint16_t* text, uint32_t count);
void CanvasWriteGlyphs(PageCanvas* canvas, const uint16_t* glyphs, uint32_t count);
// Selects the current font in 8-bit (0) or Unicode (1) form when needed.
void CanvasEmitFont(PageCanvas* canvas, uint8_t unicodeMode);
// Underline and strike-out bars for text of width points just written.
void CanvasDrawTextDecorations(PageCanvas* canvas, double width);

// Widths in points, and in canvas units.
double CanvasMeasureText(PageCanvas* canvas, const char* text);
double CanvasMeasureUnicode(PageCanvas* canvas, const uint16_t* text, uint32_t count);
double CanvasGetTextWidth(PageCanvas* canvas, const char* text);
double CanvasGetUnicodeTextWidth(PageCanvas* canvas, const uint16_t* text, uint32_t count);

// Text with one advance per element (canvas units); without advances the
// plain operations above.
void CanvasTextOutSpaced(PageCanvas* canvas, const char* text, const double* advances, double x,
                         double y, double angle);
void CanvasTextOutUnicodeSpaced(PageCanvas* canvas, const uint16_t* text, uint32_t count,
                                double x, double y, double angle, const double* advances);
void CanvasTextOutGlyphsSpaced(PageCanvas* canvas, const uint16_t* glyphs, uint32_t count,
                               double x, double y, double angle, const double* advances);
// Advances in text space units.
void CanvasWriteTextSpaced(PageCanvas* canvas, const char* text, const double* advances);
void CanvasWriteUnicodeSpaced(PageCanvas* canvas, const uint16_t* text, uint32_t count,
                              const double* advances);
void CanvasWriteGlyphsSpaced(PageCanvas* canvas, const uint16_t* glyphs, uint32_t count,
                             const double* advances);

void PointRotate(double& outX, double& outY, double x, double y, double angle);

}  // namespace tavex
