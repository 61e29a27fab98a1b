// The linearized writer: the first page's objects first, under the highest
// numbers, with their own cross-reference section and a hint stream, then
// the other pages, the shared objects and the rest.
#pragma once

#include "engine/core/document/document.h"
#include "engine/core/base/stream.h"

namespace tavex {

// Rewrites the whole document to output. The document is changed: objects
// that Root and Info do not reach are freed, everything is renumbered,
// inherited page attributes move from the Pages nodes into the pages,
// thread beads are repaired, and a linearization dictionary and a hint
// stream join it. A document without pages raises 0x20005.
void DocWriteLinearized(EngineDocument* document, EngineStream* output);
// The object-stream option has no effect on a linearized file: it is written
// without object streams.
void DocWriteLinearizedObjStm(EngineDocument* document, EngineStream* output);

}  // namespace tavex
