// The standard security handler at document level: password checks that
// unlock a loaded document, the set-up of new security for a save, and the
// file identifier.
#pragma once

#include <cstdint>

#include "engine/core/objects/cos.h"
#include "engine/core/security/security.h"

namespace tavex {

// The fixed text that seeds new file identifiers (35 bytes).
inline constexpr char kEngineBanner[] = "TavexPDF Engine 2.x (Vantrel Stamp)";

// 2 for the owner password, 1 for the user password, 0 for neither. On 1 or
// 2 the handler holds the file key; on 0 the key stays as it was. The bytes
// are used as given, without any character conversion.
int32_t SecurityCheckPassword(SecurityHandler* handler, const uint8_t* password, uint32_t length);

// Fills the handler for new security from the document's save options
// (keyMode, permissions, encryptMetadata, the two passwords), with a new
// file identifier. Replaces whatever the handler held.
void SecuritySetupForSave(EngineDocument* document, SecurityHandler* handler);

// New O, U and file key from the handler's V, R, P, key length, file ID and
// EncryptMetadata; either password may be null (empty).
void SecurityComputeKeys(SecurityHandler* handler, const char* ownerPassword,
                         const char* userPassword);

// A new direct 16-byte string: MD5 of the seed text, the current time and
// 16 random bytes, so that two files made in the same second differ.
CosObject* MakeFileId(EngineDocument* document, const char* seed);

// Sets V, R, the key length in bytes and the file ID (copied).
void SecuritySetParameters(EngineDocument* document, SecurityHandler* handler, int32_t V,
                           int32_t R, int32_t keyLength, CosObject* fileId);

}  // namespace tavex
