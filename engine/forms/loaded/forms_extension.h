// The forms layer's hooks on a document: the loaded-form flags applied at
// save, and the loaded field list freed with the document.
#pragma once

#include "engine/core/document/document.h"

namespace tavex {

void FormsInstallExtension(EngineDocument* document);

}  // namespace tavex
