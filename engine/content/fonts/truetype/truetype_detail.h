// Internals shared by the TrueType reader and the subset writers.
#pragma once

#include <cstdint>

#include "engine/content/fonts/truetype/truetype.h"
#include "engine/core/base/engine_buffer.h"

namespace tavex::truetype {

constexpr uint32_t MakeTag(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint8_t>(d);
}

inline constexpr uint32_t kTagCmap = MakeTag('c', 'm', 'a', 'p');
inline constexpr uint32_t kTagCvt = MakeTag('c', 'v', 't', ' ');
inline constexpr uint32_t kTagFpgm = MakeTag('f', 'p', 'g', 'm');
inline constexpr uint32_t kTagGlyf = MakeTag('g', 'l', 'y', 'f');
inline constexpr uint32_t kTagHead = MakeTag('h', 'e', 'a', 'd');
inline constexpr uint32_t kTagHhea = MakeTag('h', 'h', 'e', 'a');
inline constexpr uint32_t kTagHmtx = MakeTag('h', 'm', 't', 'x');
inline constexpr uint32_t kTagLoca = MakeTag('l', 'o', 'c', 'a');
inline constexpr uint32_t kTagMaxp = MakeTag('m', 'a', 'x', 'p');
inline constexpr uint32_t kTagName = MakeTag('n', 'a', 'm', 'e');
inline constexpr uint32_t kTagPost = MakeTag('p', 'o', 's', 't');
inline constexpr uint32_t kTagPrep = MakeTag('p', 'r', 'e', 'p');

// Offsets of the fields the engine reads or rewrites.
inline constexpr uint32_t kHeadUnitsPerEm = 18;
inline constexpr uint32_t kHeadBoundingBox = 36;
inline constexpr uint32_t kHeadIndexToLocFormat = 50;
inline constexpr uint32_t kHheaAscender = 4;
inline constexpr uint32_t kHheaDescender = 6;
inline constexpr uint32_t kHheaNumberOfHMetrics = 34;
inline constexpr uint32_t kMaxpNumGlyphs = 4;
inline constexpr uint32_t kPostItalicAngle = 4;
inline constexpr uint32_t kPostUnderlinePosition = 8;
inline constexpr uint32_t kPostUnderlineThickness = 10;
inline constexpr uint32_t kPostIsFixedPitch = 12;

// Component flags of a composite glyph.
inline constexpr uint16_t kArgsAreWords = 0x0001;
inline constexpr uint16_t kHaveScale = 0x0008;
inline constexpr uint16_t kMoreComponents = 0x0020;
inline constexpr uint16_t kHaveXYScale = 0x0040;
inline constexpr uint16_t kHaveTwoByTwo = 0x0080;

// Glyph header: numberOfContours and the bounding box.
inline constexpr uint32_t kGlyphHeaderSize = 10;

// Reads big-endian fields of font data; a field outside the data raises
// 0x10024, so no malformed font can make the reader leave its buffer.
struct FontBytes {
  EngineContext* context;
  const uint8_t* data;
  uint32_t size;

  void Require(uint64_t offset, uint64_t length) const {
    if (offset + length > size) RaiseError(context, err::kInvalidFontFormat);
  }
  uint16_t U16(uint64_t offset) const {
    Require(offset, 2);
    return static_cast<uint16_t>((data[offset] << 8) | data[offset + 1]);
  }
  int16_t I16(uint64_t offset) const { return static_cast<int16_t>(U16(offset)); }
  uint32_t U32(uint64_t offset) const {
    Require(offset, 4);
    return (static_cast<uint32_t>(data[offset]) << 24) | (data[offset + 1] << 16) |
           (data[offset + 2] << 8) | data[offset + 3];
  }
};

inline uint16_t ReadU16(const uint8_t* bytes) {
  return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}
inline void WriteU16(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value >> 8);
  bytes[1] = static_cast<uint8_t>(value);
}

// The bytes a composite glyph's component record takes after its flags and
// glyph index.
uint32_t ComponentArgumentSize(uint16_t flags);

// Calls visit(offset of the glyphIndex field) for each component of a
// composite glyph whose records have been checked at load.
template <class Visit>
void ForEachComponent(const uint8_t* data, uint32_t length, Visit&& visit) {
  uint32_t offset = kGlyphHeaderSize;
  for (;;) {
    if (offset + 4 > length) return;
    const uint16_t flags = ReadU16(data + offset);
    visit(offset + 2);
    offset += 4 + ComponentArgumentSize(flags);
    if ((flags & kMoreComponents) == 0) return;
  }
}

inline bool IsComposite(const TrueTypeGlyph& glyph) {
  return glyph.length >= kGlyphHeaderSize && static_cast<int16_t>(ReadU16(glyph.data)) < 0;
}

// The advance (font units) and left side bearing of a glyph from hmtx.
uint16_t GlyphAdvanceUnits(const TrueTypeFont* font, uint16_t glyph);
int16_t GlyphLeftSideBearing(const TrueTypeFont* font, uint16_t glyph);

// One table of a font program being written.
struct SfntTable {
  uint32_t tag;
  const uint8_t* data;
  uint32_t length;
};

// Writes an sfnt (version 1.0) of the tables, given in tag order, into a
// new memory stream: the header, the directory with checksums, and each
// table padded to a 4-byte boundary.
EngineStream* WriteSfnt(EngineContext* context, const SfntTable* tables, uint32_t count);
uint32_t TableChecksum(const uint8_t* data, uint32_t length);

// A working copy of the glyph records for one subset build, with the glyph
// data it rewrote; frees both on every path.
class GlyphCopy {
 public:
  GlyphCopy(EngineContext* context, const TrueTypeFont* font, bool keepGlyphMarks);
  ~GlyphCopy();
  GlyphCopy(const GlyphCopy&) = delete;
  GlyphCopy& operator=(const GlyphCopy&) = delete;

  TrueTypeGlyph& operator[](uint32_t glyph) { return glyphs_[glyph]; }
  // Marks a glyph used together with every glyph its composite data names,
  // each once, walking a work list (cycles end there).
  void Use(uint16_t glyph);
  // Brings in the components of glyphs that were marked used directly.
  void CloseComposites();
  // Gives used glyphs new numbers from first in glyph order and rewrites
  // the component indexes of used composites; returns the used count.
  uint32_t Renumber(uint16_t first);

 private:
  EngineContext* context_;
  const TrueTypeFont* font_;
  TrueTypeGlyph* glyphs_ = nullptr;
  uint16_t* pending_ = nullptr;
  uint8_t* rewritten_ = nullptr;
};

}  // namespace tavex::truetype
