// Glyph advances, character lookups and the font descriptor values of a
// TrueType font, in 1/1000 em.
#include "engine/content/fonts/truetype/truetype_detail.h"
#include "engine/core/base/writers.h"

namespace tavex {
namespace truetype {

// The hmtx size was checked at load: numberOfHMetrics long metrics and a
// bearing for every further glyph.
uint16_t GlyphAdvanceUnits(const TrueTypeFont* font, uint16_t glyph) {
  uint32_t metric = glyph;
  if (glyph >= font->numberOfHMetrics) {
    // A monospaced font may list only a few long metrics; its first one is
    // the advance of all the rest.
    metric = font->fixedPitch ? 0 : font->numberOfHMetrics - 1u;
  }
  return ReadU16(font->hmtx.data + 4 * metric);
}

int16_t GlyphLeftSideBearing(const TrueTypeFont* font, uint16_t glyph) {
  if (glyph < font->numberOfHMetrics) {
    return static_cast<int16_t>(ReadU16(font->hmtx.data + 4 * glyph + 2));
  }
  const uint32_t offset = 4u * font->numberOfHMetrics + 2u * (glyph - font->numberOfHMetrics);
  return static_cast<int16_t>(ReadU16(font->hmtx.data + offset));
}

}  // namespace truetype

namespace {

// Font units to 1/1000 em, truncated toward zero.
int32_t ToThousandths(const TrueTypeFont* font, int32_t units) {
  return static_cast<int32_t>(units / (font->unitsPerEm * 0.001));
}

int16_t ReadI16(const uint8_t* bytes) { return static_cast<int16_t>(truetype::ReadU16(bytes)); }

}  // namespace

uint16_t TrueTypeGlyphWidth(const TrueTypeFont* font, uint16_t glyph) {
  if (glyph >= font->glyphCount) glyph = 0;
  return static_cast<uint16_t>(ToThousandths(font, truetype::GlyphAdvanceUnits(font, glyph)));
}

TrueTypeCharEntry* TrueTypeLookupChar(const TrueTypeFont* font, uint16_t code) {
  uint32_t low = 0;
  uint32_t high = font->charCount;
  while (low < high) {
    const uint32_t middle = (low + high) / 2;
    if (font->chars[middle].code < code) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low < font->charCount && font->chars[low].code == code) return &font->chars[low];
  return nullptr;
}

TrueTypeCharEntry* TrueTypeLookupGlyph(const TrueTypeFont* font, uint16_t glyph) {
  for (uint32_t i = 0; i < font->charCount; ++i) {
    if (font->chars[i].glyph == glyph) return &font->chars[i];
  }
  return nullptr;
}

void TrueTypeUseGlyph(TrueTypeFont* font, uint16_t glyph) {
  if (glyph < font->glyphCount) font->glyphs[glyph].used = 1;
}

void TrueTypeFillMetrics(FontMetrics* metrics, const TrueTypeFont* font) {
  metrics->flags = kFontFlagsNonsymbolic;
  for (int i = 0; i < 4; ++i) {
    metrics->fontBox[i] = static_cast<int16_t>(
        ToThousandths(font, ReadI16(font->head + truetype::kHeadBoundingBox + 2 * i)));
  }
  metrics->italicAngle = 0;
  metrics->underlinePosition = 0;
  metrics->underlineThickness = 0;
  if (font->post.present && font->post.length >= 16) {
    // italicAngle is 16.16 fixed; its integer part.
    metrics->italicAngle = ReadI16(font->post.data + truetype::kPostItalicAngle);
    metrics->underlinePosition = static_cast<int16_t>(
        ToThousandths(font, ReadI16(font->post.data + truetype::kPostUnderlinePosition)));
    metrics->underlineThickness = static_cast<int16_t>(
        ToThousandths(font, ReadI16(font->post.data + truetype::kPostUnderlineThickness)));
  }
  metrics->ascent =
      static_cast<int16_t>(ToThousandths(font, ReadI16(font->hhea + truetype::kHheaAscender)));
  metrics->descent =
      static_cast<int16_t>(ToThousandths(font, ReadI16(font->hhea + truetype::kHheaDescender)));
  metrics->capHeight = 667;
  metrics->stemWidth = 87;
  // Widths by WinAnsi code: each code takes the width of the Unicode
  // character it stands for. A character the font lacks is drawn as glyph
  // 0, so it advances by that glyph's width.
  const int16_t missing = static_cast<int16_t>(TrueTypeGlyphWidth(font, 0));
  for (uint32_t code = 0; code < 256; ++code) {
    const uint16_t unicode = WinAnsiToUnicode(static_cast<uint8_t>(code));
    const TrueTypeCharEntry* entry = TrueTypeLookupChar(font, unicode);
    metrics->widths[code] = entry ? static_cast<int16_t>(entry->width) : missing;
  }
}

}  // namespace tavex
