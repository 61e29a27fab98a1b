// Type 1 font programs: the three parts a FontFile stream describes, and
// the name and metrics a font dictionary needs (read through FreeType).
#pragma once

#include <cstdint>

#include "engine/content/fonts/font_metrics.h"
#include "engine/core/base/stream.h"

namespace tavex {

// A program as embedded: PFB segment headers stripped. Length1 is the clear
// text up to and including the line with "eexec", Length2 the encrypted
// part, Length3 the trailer of zeros and "cleartomark".
struct Type1Program {
  EngineContext* context;
  uint8_t* data;
  uint32_t size;
  uint32_t length1;
  uint32_t length2;
  uint32_t length3;
};

// Reads the whole stream; a PFB file gives its segments' bytes and lengths,
// any other text is measured by its "eexec" and "cleartomark" lines. A
// malformed PFB raises 9.
Type1Program* Type1ProgramLoad(EngineContext* context, EngineStream* stream);
void Type1ProgramFree(Type1Program* program);

// The FontInfo FullName, or the PostScript name when there is none; an
// engine-allocated, zero-terminated text. 9 for anything FreeType does not
// read as a Type 1 font.
char* Type1ReadFontName(const Type1Program* program);
// Fills the metrics in 1/1000 em (scaled by the font matrix) and the widths
// of codes 0-255 of the font's built-in encoding; codes without a glyph
// keep what metrics held.
void Type1ReadMetrics(const Type1Program* program, FontMetrics* metrics);

}  // namespace tavex
