// The flattened page list of a document.
#pragma once

#include "engine/core/cos.h"

namespace tavex {

struct PageListEntry {
  CosObject* page;       // the page dictionary
  CosObject* inherited;  // direct dictionary of inherited attributes, or the Null object
  EngineDocument* document;
};

}  // namespace tavex
