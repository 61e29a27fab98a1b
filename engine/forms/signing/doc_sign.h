// Arming a document for signing at its next save with a key from a PKCS#12
// container in memory, in a file or in an engine stream. The signature has
// no visible area: its widget is on the first page with an empty rectangle.
#pragma once

#include <cstdint>

#include "engine/core/document/document.h"

namespace tavex {

// pkcs7 1 signs in the "adbe.pkcs7.sha1" format, 0 in "adbe.x509.rsa_sha1".
// Key-file errors reach the caller with the new pending signature unarmed.
void DocSignWithPfxMemory(EngineDocument* document, const void* bytes, uint32_t length,
                          const char* fieldName, const char* reason, uint8_t pkcs7,
                          const char* password);
void DocSignWithPfxFile(EngineDocument* document, const char* path, const char* fieldName,
                        const char* reason, uint8_t pkcs7, const char* password);
void DocSignWithPfxStream(EngineDocument* document, EngineStream* stream, const char* fieldName,
                          const char* reason, uint8_t pkcs7, const char* password);

}  // namespace tavex
