// Saving a document as a whole new file: the entry points, the preparation
// that runs before any writer, and the choice of writer.
#pragma once

#include <cstdint>

#include "engine/core/document/document.h"
#include "engine/core/base/stream.h"

namespace tavex {

// Prepares the document and writes it to output, which stays open.
void DocSave(EngineDocument* document, EngineStream* output);
// Saves into a new file beside path and renames it over path once the file
// is complete, so a save that fails leaves what was at path as it was (a
// locked document is refused first). With openAfterSave set, a successful
// save then opens the file in the system's viewer.
void DocSaveToFile(EngineDocument* document, const char* path);
// Saves into memory; the caller releases the result with EngineFree.
uint8_t* DocSaveToMemory(EngineDocument* document, uint32_t& size);

// The classic writer: a cross-reference table and a trailer, after the
// compaction when compactOnSave is set.
void DocWriteClassic(EngineDocument* document, EngineStream* output);

}  // namespace tavex
