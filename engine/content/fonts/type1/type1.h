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

// The program's PostScript FontName; an engine-allocated, zero-terminated
// text. An OpenType font with CFF outlines raises 0x10028, anything else
// FreeType does not read as a Type 1 font 9.
char* Type1ReadFontName(const Type1Program* program);
// Fills the metrics in 1/1000 em (scaled by the font matrix) and the widths
// of codes 0-255 of the font's built-in encoding; codes without a glyph
// keep what metrics held.
void Type1ReadMetrics(const Type1Program* program, FontMetrics* metrics);
// Widths in 1/1000 em of codes 0-255 of an encoding given as the glyph
// name of each code (null where the encoding leaves the code undefined).
// A reader draws .notdef for an undefined code and for a name the program
// lacks, so those take the width of .notdef. False, with widths untouched,
// when the program lacks a letter A-Z or a-z the encoding names: its
// glyphs are not Latin text (a symbol font), and only its built-in
// encoding shows them.
bool Type1ReadEncodedWidths(const Type1Program* program, const char* const names[256],
                            int16_t widths[256]);
// What tells programs apart whatever their packaging (PFB or not, binary
// or hexadecimal encrypted part, its random first bytes, line ends): the
// clear text without white space and the decrypted private part.
uint64_t Type1ProgramDigest(const Type1Program* program);

}  // namespace tavex
