// The glyph records a subset build works on: a copy per build, so the font
// stays usable for later saves; composite closure and renumbering.
#include <cstring>

#include "engine/content/fonts/truetype/truetype_detail.h"

namespace tavex::truetype {

uint32_t ComponentArgumentSize(uint16_t flags) {
  uint32_t size = (flags & kArgsAreWords) ? 4 : 2;
  if (flags & kHaveScale) {
    size += 2;
  } else if (flags & kHaveXYScale) {
    size += 4;
  } else if (flags & kHaveTwoByTwo) {
    size += 8;
  }
  return size;
}

GlyphCopy::GlyphCopy(EngineContext* context, const TrueTypeFont* font, bool keepGlyphMarks)
    : context_(context), font_(font) {
  // One block: the records, then the work list of the composite walk.
  const size_t size = sizeof(TrueTypeGlyph) * font->glyphCount;
  glyphs_ = static_cast<TrueTypeGlyph*>(
      EngineAlloc(context, size + sizeof(uint16_t) * font->glyphCount));
  pending_ = reinterpret_cast<uint16_t*>(glyphs_ + font->glyphCount);
  std::memcpy(glyphs_, font->glyphs, size);
  for (uint32_t g = 0; g < font->glyphCount; ++g) {
    if (!keepGlyphMarks) glyphs_[g].used = 0;
    glyphs_[g].newNumber = 0;
  }
}

GlyphCopy::~GlyphCopy() {
  EngineFree(context_, glyphs_);
  EngineFree(context_, rewritten_);
}

void GlyphCopy::Use(uint16_t glyph) {
  if (glyph >= font_->glyphCount || glyphs_[glyph].used) return;
  glyphs_[glyph].used = 1;
  // Every glyph enters the work list at most once (when it becomes used),
  // so the list never holds more than the font's glyphs.
  uint32_t count = 0;
  pending_[count++] = glyph;
  while (count > 0) {
    const TrueTypeGlyph& record = glyphs_[pending_[--count]];
    if (!IsComposite(record)) continue;
    ForEachComponent(record.data, record.length, [&](uint32_t indexOffset) {
      const uint16_t component = ReadU16(record.data + indexOffset);
      if (!glyphs_[component].used) {
        glyphs_[component].used = 1;
        pending_[count++] = component;
      }
    });
  }
}

void GlyphCopy::CloseComposites() {
  for (uint32_t g = 0; g < font_->glyphCount; ++g) {
    if (glyphs_[g].used && IsComposite(glyphs_[g])) {
      glyphs_[g].used = 0;
      Use(static_cast<uint16_t>(g));
    }
  }
}

uint32_t GlyphCopy::Renumber(uint16_t first) {
  uint32_t used = 0;
  uint64_t compositeBytes = 0;
  for (uint32_t g = 0; g < font_->glyphCount; ++g) {
    if (!glyphs_[g].used) continue;
    glyphs_[g].newNumber = static_cast<uint16_t>(first + used++);
    if (IsComposite(glyphs_[g])) compositeBytes += glyphs_[g].length;
  }
  if (compositeBytes == 0) return used;
  // Composites name their components by number: rewrite a copy of their
  // data with the new numbers.
  rewritten_ = static_cast<uint8_t*>(EngineAlloc(context_, compositeBytes));
  uint8_t* next = rewritten_;
  for (uint32_t g = 0; g < font_->glyphCount; ++g) {
    TrueTypeGlyph& glyph = glyphs_[g];
    if (!glyph.used || !IsComposite(glyph)) continue;
    std::memcpy(next, glyph.data, glyph.length);
    ForEachComponent(next, glyph.length, [&](uint32_t indexOffset) {
      WriteU16(next + indexOffset, glyphs_[ReadU16(next + indexOffset)].newNumber);
    });
    glyph.data = next;
    next += glyph.length;
  }
  return used;
}

}  // namespace tavex::truetype
