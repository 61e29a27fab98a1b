// Reading and writing the Encrypt dictionary of the standard security
// handler.
#pragma once

#include <cstdint>

#include "engine/core/objects/cos.h"
#include "engine/core/security/security.h"

namespace tavex {

// Reads the Encrypt dictionary into the document's handler; number 0 means
// the file is not encrypted.
void ParseEncryptDict(EngineDocument* document, CosObject* trailer, uint32_t number,
                      uint32_t generation);

// A new indirect Encrypt dictionary for the handler: new security (set up
// for saving) or the loaded one kept. Raises the document's minor version
// to what the algorithm needs, except for a kept revision 4 handler.
CosObject* SecurityWriteEncryptDict(EngineDocument* document, SecurityHandler* handler);

// The least minor version the Encrypt dictionary of the handler needs.
int32_t SecurityRequiredMinorVersion(const SecurityHandler* handler);

}  // namespace tavex
