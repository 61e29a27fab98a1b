// The compressed data a page's content stream was decoded from, kept while
// a canvas works on the plain data. Content that then leaves its page
// unchanged (the stamping tool moves every page's old content into a new
// stream) gets that data back: it is neither compressed again nor held
// plain in memory, and a save that still writes it writes the file's own
// Flate bytes under the dictionary a compressing close would have given it.
#pragma once

#include "engine/core/base/stream.h"
#include "engine/core/objects/cos.h"

namespace tavex {

// Called once a content stream's encoded data have been replaced by their
// decoding: keeps encoded, which must have been Flate alone, and takes it
// over. Returns false, taking nothing, when it cannot be kept.
bool ContentOriginKeep(CosObject* stream, EngineStream* encoded);

// For a content stream leaving its page: when its data is still exactly
// the plain decoding of what was kept, plain or waiting for compression,
// the kept data comes back and the dictionary says FlateDecode with its
// Length. Returns true then; otherwise drops what was kept.
bool ContentOriginRestore(CosObject* stream);

// Drops what is kept for the stream. Never raises.
void ContentOriginDrop(CosObject* stream);
// Drops everything kept for the document's streams. Never raises.
void ContentOriginsFree(EngineDocument* document);

}  // namespace tavex
