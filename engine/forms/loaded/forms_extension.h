// The forms layer's hooks on a document: at save the created fields are
// written and the loaded-form flags applied; the created and loaded field
// lists are freed with the document.
#pragma once

#include "engine/core/document/document.h"

namespace tavex {

void FormsInstallExtension(EngineDocument* document);

}  // namespace tavex
