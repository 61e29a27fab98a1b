// What only the core's documents do with the page list.
#pragma once

#include "engine/core/document/document.h"

namespace tavex {

// Releases the list and its entries; the document then has none.
void PageListFree(EngineDocument* document);

}  // namespace tavex
