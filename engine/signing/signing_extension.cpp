/*
 * Installs the signing layer's document hooks: DocWriteSigned as the save writer, and a release
 * hook that disarms signing and frees the pending signature.
 */
#include "engine/signing/signing_extension.h"

#include "engine/signing/signature/signature.h"
#include "engine/signing/signature/signed_save.h"

namespace tavex {
namespace {

// Nulls the pointer after freeing, so the document keeps no dangling record.
void ReleasePendingSignature(EngineDocument* document) {
  document->signOnSave = 0;
  SigFree(document->context, document->pendingSignature);
  document->pendingSignature = nullptr;
}

}  // namespace

void SigningInstallExtension(EngineDocument* document) {
  DocInstallExtension(document, kLayerSigning,
                      DocumentExtension{nullptr, DocWriteSigned, ReleasePendingSignature});
}

}  // namespace tavex
