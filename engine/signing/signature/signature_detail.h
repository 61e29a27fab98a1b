// What the signature files share inside the signing layer.
#pragma once

#include "engine/signing/signature/signature.h"

namespace tavex {

// The pending record while signing is armed, else null: the save-time
// operations act only on an armed record.
inline SignatureRecord* SigArmedRecord(EngineDocument* document) {
  return document->signOnSave ? document->pendingSignature : nullptr;
}

// Prepares the record's value from its key pair (SigBuildSkeleton without
// the armed check, for DocAttachSignature, which arms only afterwards).
void SigPrepareValue(SignatureRecord* record);

// Renames the record's field to the next free name ("Signature2" after
// "Signature1") when the document's form has a field of its name already.
void SigChooseFieldName(EngineDocument* document, SignatureRecord* record);

}  // namespace tavex
