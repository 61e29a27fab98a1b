// The signing layer's hooks on a document: the signed save in place of the
// ordinary writers while signing is armed, and the release of the pending
// signature with the document.
#pragma once

#include "engine/core/document/document.h"

namespace tavex {

// Installs the hooks; done when the document's first signature is made.
void SigningInstallExtension(EngineDocument* document);

}  // namespace tavex
