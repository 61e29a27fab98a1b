// TrueType fonts: reading a font program, its names and metrics, mapping
// characters to glyphs, and building the subset programs a PDF embeds.
#pragma once

#include <cstdint>

#include "engine/content/fonts/font_metrics.h"
#include "engine/core/base/stream.h"

namespace tavex {

struct TrueTypeTableEntry {
  uint32_t tag;
  uint32_t checksum;
  uint32_t offset;
  uint32_t length;
};

// A copy of one table of the source font.
struct TrueTypeTable {
  uint8_t* data;
  uint32_t length;
  uint8_t present;
};

// The Unicode cmap subtable (format 4) characters are mapped through.
struct TrueTypeCmap {
  uint16_t segCountX2;
  uint16_t searchRange;
  uint16_t entrySelector;
  uint16_t rangeShift;
  uint16_t* endCode;
  uint16_t* startCode;
  uint16_t* idDelta;
  uint16_t* idRangeOffset;
  uint16_t* glyphIdArray;
  uint32_t glyphIdCount;
};

// One glyph of the source, in glyph order. Its data points into the font's
// copy of glyf. used marks a glyph shown by its index; the subset builders
// keep their own copies of these records.
struct TrueTypeGlyph {
  const uint8_t* data;
  uint32_t length;
  uint8_t used;
  uint16_t newNumber;  // its number in the 8-bit subset
};

// One code of the cmap; width in 1/1000 em.
struct TrueTypeCharEntry {
  uint16_t code;
  uint16_t glyph;
  uint16_t width;
  uint8_t used;
};

struct TrueTypeFont {
  EngineContext* context;
  uint8_t fromDevice;
  uint32_t tableCount;
  TrueTypeTableEntry* tables;
  uint16_t glyphCount;
  uint16_t unitsPerEm;
  int16_t indexToLocFormat;
  uint16_t numberOfHMetrics;
  uint8_t fixedPitch;
  uint8_t head[54];
  uint8_t hhea[36];
  uint8_t maxp[32];
  TrueTypeTable hmtx, loca, prep, fpgm, cvt, name, post, cmapTable, glyf;
  TrueTypeCmap cmap;
  TrueTypeGlyph* glyphs;
  uint32_t charCount;
  TrueTypeCharEntry* chars;  // sorted by code
};

// An installed font as the platform names it: its file and the face inside
// it (0 unless the file is a collection). Stands in for a font selected into
// a Windows device context.
struct FontHandle {
  const char* path;
  uint32_t faceIndex;
};

// Reads face faceIndex of a font file (a collection header selects the
// face; a plain font has face 0 only). CFF outlines raise 0x10028, a font
// without a Unicode cmap 0x10029, anything malformed 0x10024.
TrueTypeFont* TrueTypeFontLoadStream(EngineContext* context, EngineStream* stream,
                                     uint32_t faceIndex = 0);
// Reads the font behind a platform handle; a file that cannot be read
// raises 0x10024.
TrueTypeFont* TrueTypeFontLoadDC(EngineContext* context, const FontHandle* handle);
void TrueTypeFontFree(EngineContext* context, TrueTypeFont* font);

// Names: an engine-allocated 8-bit, zero-terminated text (the low byte of
// each UTF-16 unit); empty when the font has no such name.
char* TrueTypeGetName(EngineContext* context, uint16_t nameId, const TrueTypeFont* font,
                      uint32_t* length);
char* TrueTypeGetNameFromTable(EngineContext* context, uint16_t nameId, const uint8_t* table,
                               uint32_t tableLength, uint32_t* length);
// The raw name table of face faceIndex of a font file; 0x10024 when absent.
uint8_t* TrueTypeReadNameTable(EngineContext* context, EngineStream* stream, uint32_t* length,
                               uint32_t faceIndex = 0);

// The entry of a code, or null when the cmap does not map it.
TrueTypeCharEntry* TrueTypeLookupChar(const TrueTypeFont* font, uint16_t code);
// The first entry that maps to glyph, or null when no code does.
TrueTypeCharEntry* TrueTypeLookupGlyph(const TrueTypeFont* font, uint16_t glyph);
// Advance of a glyph in 1/1000 em.
uint16_t TrueTypeGlyphWidth(const TrueTypeFont* font, uint16_t glyph);
// Marks a glyph shown by its index so the CID subset and W keep it.
void TrueTypeUseGlyph(TrueTypeFont* font, uint16_t glyph);
void TrueTypeFillMetrics(FontMetrics* metrics, const TrueTypeFont* font);

// 8-bit subset for the given UTF-16 values (glyphs renumbered from 3, its
// own cmap); a new memory stream.
EngineStream* TrueTypeBuildSubset(EngineContext* context, TrueTypeFont* font,
                                  const uint16_t* codes, uint32_t count);
// Subset with glyph numbers kept, for Identity-H use: the glyphs of used
// character entries and of glyphs used by index.
EngineStream* TrueTypeBuildCidSubset(EngineContext* context, TrueTypeFont* font);

}  // namespace tavex
