// Unlocking a loaded encrypted document and choosing the security of the
// next save.
#pragma once

#include <cstdint>

#include "engine/core/document/document.h"

namespace tavex {

// 0 rejected (the document stays locked), 1 user password, 2 owner
// password. A password that fits loads the catalog and Info. Raises
// "Decrypted File" when the document is not encrypted.
int32_t DocCheckPassword(EngineDocument* document, const char* password);

// DocCheckPassword for text a person typed, in UTF-8: its bytes as they
// are, then, when those open nothing, its PDFDocEncoding form (the form in
// which other writers keep such passwords), unless the text has none or it
// is the same bytes.
int32_t DocCheckTypedPassword(EngineDocument* document, const char* password);

// The permission option bits of the loaded security (1 print, 2 modify,
// 4 copy, 8 annotations; revision 3 also 16 fill forms, 32 accessibility,
// 64 assemble, 128 high-quality print), or -1 when not encrypted.
int32_t DocGetPermissions(EngineDocument* document);

// The next save writes new standard security: keyMode 0 for 40-bit RC4, 1
// for 128-bit RC4 (larger values count as 1); either password may be null.
void DocSetSecurity(EngineDocument* document, int32_t permissions, int32_t keyMode,
                    const char* userPassword, const char* ownerPassword);
// The next save writes no encryption.
void DocRemoveSecurity(EngineDocument* document);
// Whether new 128-bit security encrypts the XMP metadata too.
void DocSetEncryptMetadata(EngineDocument* document, uint8_t flag);

}  // namespace tavex
