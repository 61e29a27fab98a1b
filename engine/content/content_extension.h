// The content layer's state kept with a document (the image list, and the
// font list once fonts are built) and the hooks through which the core's
// save and release paths reach it.
#pragma once

#include "engine/core/document/document.h"

namespace tavex {

// Installs the content layer's hooks on the document; call before adding the
// first thing the layer keeps with it. Installing again does nothing new.
void ContentExtensionInstall(EngineDocument* document);

}  // namespace tavex
