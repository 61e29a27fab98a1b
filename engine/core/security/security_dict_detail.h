// Reading and writing the Encrypt dictionary of the standard security
// handler.
#pragma once

#include <cstdint>

#include "engine/core/objects/cos.h"
#include "engine/core/security/security.h"

namespace tavex {

// Reads the trailer's Encrypt dictionary, direct or referenced, into the
// document's handler; a trailer without Encrypt leaves the file unencrypted.
// Raises 0x1001a when Encrypt is neither a dictionary nor a reference to one.
void ParseEncryptDict(EngineDocument* document, CosObject* trailer);

// A new indirect Encrypt dictionary for the handler: new security (set up
// for saving) or the loaded one kept. Raises the document's minor version
// to what the algorithm needs, except for a kept revision 4 handler.
CosObject* SecurityWriteEncryptDict(EngineDocument* document, SecurityHandler* handler);

// The least minor version the Encrypt dictionary of the handler needs.
int32_t SecurityRequiredMinorVersion(const SecurityHandler* handler);

}  // namespace tavex
