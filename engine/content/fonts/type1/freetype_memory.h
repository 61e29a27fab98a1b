// FreeType on the engine's allocator. FreeType calls its memory callbacks
// from C frames, so they never raise: a failed allocation returns null,
// FreeType reports its own error, and the engine raises after FreeType has
// returned.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYSTEM_H

#include "engine/core/base/context.h"

namespace tavex {

FT_Memory FreeTypeMemoryNew(EngineContext* context);
void FreeTypeMemoryFree(FT_Memory memory);

// A FreeType library and the memory record it allocates through (FreeType
// keeps the record's address but does not own it).
struct FreeTypeLibrary {
  FT_Library library;
  FT_Memory memory;
};

// 0 and a library with the default modules whose memory is the engine's; 7
// when the memory record cannot be made; otherwise FreeType's error.
int FreeTypeOpen(EngineContext* context, FreeTypeLibrary* library);
// Closes the library and frees its memory record; a library never opened
// is ignored.
int FreeTypeClose(FreeTypeLibrary* library);

}  // namespace tavex
