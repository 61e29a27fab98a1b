// Cos constructors only the core's own files use.
#pragma once

#include "engine/core/objects/cos.h"

namespace tavex {

// A direct real whose value came from a file's text; it is written back as
// it was read.
CosObject* CosNewExactReal(EngineDocument* document, double value);
// A direct Real holding an integer of a file's text too large for 32 bits;
// it is written back as that integer.
CosObject* CosNewWholeNumber(EngineDocument* document, double value);

}  // namespace tavex
