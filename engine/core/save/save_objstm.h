// Writing a document with object streams and a cross-reference stream.
#pragma once

#include "engine/core/document/document.h"
#include "engine/core/base/stream.h"

namespace tavex {

// Objects go into Flate-compressed object streams of at most 200 objects,
// except streams, objects of a generation above 0, indirect stream Lengths
// and, when encrypting, the catalog; the table becomes a compressed
// cross-reference stream.
void DocWriteCompressed(EngineDocument* document, EngineStream* output);

}  // namespace tavex
