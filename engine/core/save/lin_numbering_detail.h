// Numbering a document's objects for a linearized file, part by part: the
// catalog and what opens the file, the first page, each later page's own
// objects, the objects later pages share, then the rest; and the document
// repairs that come before.
#pragma once

#include <cstdint>

#include "engine/core/objects/cos.h"
#include "engine/core/save/hints_detail.h"

namespace tavex {

// Makes every bead of every article thread point back to its thread and
// appear in its page's B array.
void LinRepairThreads(EngineDocument* document);
// Removes the inheritable attributes (Resources, MediaBox, CropBox, Rotate)
// from every Pages node of the page tree. Only for a tree whose pages hold
// their inherited attributes themselves: readers then find nothing to pass
// down.
void LinDropInheritedAttributes(EngineDocument* document);

// Numbers every object (the linearization dictionary, the Encrypt dictionary
// when not null, and a hint stream made here included), applies the numbers
// so that the first-page section takes the highest ones, and fills the
// layout with its groups, each page's object count and each later page's
// list of the first-page and shared objects it uses. The page list must be
// current and the layout's page records zeroed. Returns the hint stream.
CosObject* LinNumberObjects(EngineDocument* document, CosObject* linearizationDict,
                            CosObject* encryptDict, LinLayout* layout);

}  // namespace tavex
