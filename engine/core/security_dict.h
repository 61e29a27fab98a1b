// Reading and writing the Encrypt dictionary of the standard security
// handler.
#pragma once

#include <cstdint>

#include "engine/core/cos.h"

namespace tavex {

// Reads the Encrypt dictionary into the document's handler; number 0 means
// the file is not encrypted.
void ParseEncryptDict(EngineDocument* document, CosObject* trailer, uint32_t number,
                      uint32_t generation);

}  // namespace tavex
