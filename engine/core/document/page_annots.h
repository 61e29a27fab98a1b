// The Annots array that an annotation added to a page goes into.
#pragma once

#include "engine/core/objects/cos.h"

namespace tavex {

// The page's Annots array, ready for a new annotation: a new direct array
// put under Annots when the page has no array there; its own array (direct,
// or indirect and named by no other object of the file) as it is. An
// indirect array that another object names too (another page, a field's
// Kids) stays theirs: the page gets a direct copy holding the same
// references, so that what is added to it shows on this page alone.
//
// Who names an array is counted over the whole file once per document,
// when a page's indirect array is first about to grow, and kept current as
// pages take their copies; numbers the count has not seen, and a save that
// renumbers the objects, start a new count. References put in by hand
// through the Cos layer after the count are not seen.
CosObject* PageAnnotsToAppendTo(CosObject* page);

// Drops the count; never raises.
void PageAnnotsDropCount(EngineDocument* document);

}  // namespace tavex
