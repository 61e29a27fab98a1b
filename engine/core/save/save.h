// Saving a document as a whole new file: the entry points, the preparation
// that runs before any writer, the choice of writer, and the three writers.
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
// Saves into a file the caller has created and opened for writing, from its
// start. The bytes go out through a duplicate of descriptor, closed before
// the call returns; descriptor itself stays open and the caller's. Raises 4
// "Cannot Create File" when it cannot be duplicated, 10 when the bytes
// cannot be written; the file is then incomplete and the caller's to
// discard.
void DocSaveToDescriptor(EngineDocument* document, int descriptor);
// Saves into memory; the caller releases the result with EngineFree.
uint8_t* DocSaveToMemory(EngineDocument* document, uint32_t& size);

// The classic writer: a cross-reference table and a trailer, after the
// compaction when compactOnSave is set.
void DocWriteClassic(EngineDocument* document, EngineStream* output);

// The object-stream writer: objects go into Flate-compressed object streams of at most 200 objects,
// except streams, objects of a generation above 0, indirect stream Lengths
// and, when encrypting, the catalog; the table becomes a compressed
// cross-reference stream.
void DocWriteCompressed(EngineDocument* document, EngineStream* output);

// The linearized writer: the first page's objects first, under the highest
// numbers, with their own cross-reference section and a hint stream, then
// the other pages, the shared objects and the rest. It rewrites the whole
// document to output. The document is changed: objects
// that Root and Info do not reach are freed, everything is renumbered,
// inherited page attributes move from the Pages nodes into the pages,
// thread beads are repaired, and a linearization dictionary and a hint
// stream join it. A document without pages raises 0x20005.
void DocWriteLinearized(EngineDocument* document, EngineStream* output);
// The object-stream option has no effect on a linearized file: it is written
// without object streams.
void DocWriteLinearizedObjStm(EngineDocument* document, EngineStream* output);

}  // namespace tavex
