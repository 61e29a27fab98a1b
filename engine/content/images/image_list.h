// Internals of the document's image list.
#pragma once

#include "engine/content/images/images.h"

namespace tavex {

// Appends an entry for the XObject, creating the list (and installing the
// content layer's hooks) on first use; returns its index. On failure the
// list is as it was.
uint32_t ImageListAppend(EngineDocument* document, CosObject* xobject, uint8_t maskFlag);
// Frees every entry and the list; the XObjects stay the document's. Never
// raises.
void ImageListFree(EngineDocument* document);

}  // namespace tavex
