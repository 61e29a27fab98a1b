/*
 * Unlocks a loaded encrypted document and records the security choices for its next save.
 * DocCheckPassword hands the password bytes to the security handler and, on a match, marks
 * embedded file streams before it loads the catalog and Info. DocCheckTypedPassword works through
 * DocCheckPassword, first with the bytes as given and then with their PDFDocEncoding form. The
 * save setters only change fields of the document that are read later: keepSecurity, newSecurity,
 * the key mode, the copied passwords and the metadata flag.
 */
#include "engine/core/security/document_security.h"

#include <cstring>

#include "engine/core/base/secure_zero.h"
#include "engine/core/base/text_string.h"
#include "engine/core/security/embedded_files_detail.h"
#include "engine/core/security/security_handler_detail.h"

namespace tavex {
namespace {

// Returns a heap copy that includes the NUL terminator, or null for a null password;
// DocSetSecurity later releases such copies through EngineFreeSecret.
char* CopyPassword(EngineContext* context, const char* password) {
  if (!password) return nullptr;
  const size_t size = std::strlen(password) + 1;
  auto* copy = static_cast<char*>(EngineAlloc(context, size));
  std::memcpy(copy, password, size);
  return copy;
}

// Pairs one bit of the file's P value with the option bit that DocGetPermissions reports for it.
struct PermissionBit {
  int32_t p;
  int32_t option;
};

// For example, a P with bits 0x4 and 0x10 set reports options 1 | 4 = 5.
constexpr PermissionBit kRevision2Bits[] = {{0x4, 1}, {0x8, 2}, {0x10, 4}, {0x20, 8}};
constexpr PermissionBit kRevision3Bits[] = {{0x100, 16}, {0x200, 32}, {0x400, 64}, {0x800, 128}};

}  // namespace

int32_t DocCheckPassword(EngineDocument* document, const char* password) {
  if (!document->encrypted) RaiseError(document->context, err::kDecryptedFile);
  const auto length = static_cast<uint32_t>(password ? std::strlen(password) : 0);
  const int32_t result = SecurityCheckPassword(
      &document->security, reinterpret_cast<const uint8_t*>(password), length);
  // On rejection the catalog and Info stay unloaded.
  if (result == 0) return 0;
  // This must come before the first CosLoadIndirect: once the password fits, loading decrypts, and
  // the marks must exist before any stream is decrypted.
  SecurityMarkSourceEmbeddedFiles(document);
  CosObject* root = CosLoadIndirect(document, document->rootNumber);
  if (root->kind != kCosDict) RaiseError(document->context, err::kCorruptedTrailer);
  document->root = root;
  // Info is optional, and an Info that is not a dictionary becomes null instead of raising an
  // error as a bad catalog does.
  if (document->infoNumber != 0) {
    CosObject* info = CosLoadIndirect(document, document->infoNumber);
    document->info = info->kind == kCosDict ? info : CosGetNull(document);
  }
  return result;
}

int32_t DocCheckTypedPassword(EngineDocument* document, const char* password) {
  const int32_t asTyped = DocCheckPassword(document, password);
  // A match ends here, and so does a null password, which was already tried as an empty one.
  if (asTyped != 0 || !password) return asTyped;
  EngineContext* context = document->context;
  const auto length = static_cast<uint32_t>(std::strlen(password));
  // No character takes more bytes in PDFDocEncoding than in UTF-8; one more
  // byte for the NUL the check reads up to.
  auto* form = static_cast<uint8_t*>(EngineAlloc(context, size_t{length} + 1));
  if (!form) RaiseError(context, err::kNotEnoughMemory);
  int32_t result = 0;
  EngineFinally(
      context,
      [&] {
        uint32_t formLength = 0;
        // Text that has no PDFDocEncoding form is not retried, so result stays 0.
        if (!Utf8ToPdfDoc(password, length, form, formLength)) return;
        // Bytes identical to the ones just rejected would only be rejected again.
        if (formLength == length && std::memcmp(form, password, length) == 0) return;
        form[formLength] = 0;
        result = DocCheckPassword(document, reinterpret_cast<const char*>(form));
      },
      [&] {
        // This step runs whether or not the check raises, and wipes the converted password before
        // freeing it.
        SecureZero(form, size_t{length} + 1);
        EngineFree(context, form);
      });
  return result;
}

int32_t DocGetPermissions(EngineDocument* document) {
  if (!document->encrypted) return -1;
  const SecurityKeys& keys = document->security.keys;
  int32_t options = 0;
  for (const PermissionBit& bit : kRevision2Bits) {
    if (keys.P & bit.p) options |= bit.option;
  }
  // Revision 4 files keep these bits too, but only revision 3 reports them.
  if (keys.R == 3) {
    for (const PermissionBit& bit : kRevision3Bits) {
      if (keys.P & bit.p) options |= bit.option;
    }
  }
  return options;
}

void DocSetSecurity(EngineDocument* document, int32_t permissions, int32_t keyMode,
                    const char* userPassword, const char* ownerPassword) {
  EngineContext* context = document->context;
  // Clearing keepSecurity and setting newSecurity makes the next save replace the loaded security;
  // old passwords are wiped and freed before the new copies take their place.
  document->keepSecurity = 0;
  EngineFreeSecret(context, document->userPassword);
  EngineFreeSecret(context, document->ownerPassword);
  document->newSecurity = 1;
  document->permissions = permissions;
  // Any positive keyMode selects 128-bit RC4, and zero or a negative value selects 40-bit.
  document->keyMode = keyMode > 0 ? kEncryptRc4With128 : kEncryptRc4With40;
  document->userPassword = CopyPassword(context, userPassword);
  document->ownerPassword = CopyPassword(context, ownerPassword);
}

// With both flags cleared, the next save neither keeps the loaded security nor writes new
// security; stored passwords are left in place.
void DocRemoveSecurity(EngineDocument* document) {
  document->keepSecurity = 0;
  document->newSecurity = 0;
}

// Any nonzero flag is stored as 1.
void DocSetEncryptMetadata(EngineDocument* document, uint8_t flag) {
  document->encryptMetadata = flag ? 1 : 0;
}

}  // namespace tavex
