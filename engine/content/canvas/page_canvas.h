// Opening a canvas on a page's content streams. The canvas covers the page
// as displayed: the CropBox clipped to the MediaBox, turned by the page's
// rotation, at the given resolution in dots per inch.
#pragma once

#include <cstdint>

#include "engine/content/canvas/canvas.h"
#include "engine/core/document/document.h"

namespace tavex {

// A canvas appending to one content stream. A filtered stream is decoded in
// place first; the page is given its own Resources when it has none; over
// non-empty data the canvas starts after one line feed.
PageCanvas* PageOpenContentCanvas(EngineDocument* document, uint32_t page, uint32_t content,
                                  uint32_t resolution);
// A canvas on the last content stream; a page without content first gets an
// empty one.
PageCanvas* PageOpenCanvas(EngineDocument* document, uint32_t page, uint32_t resolution);
// A canvas on a new last content stream that already holds every older
// content stream, in order, between "q" and "Q", padded so that the old
// content neither restores past that "q" nor leaves a state saved after
// that "Q", and what it leaves open is closed (CanvasBalanceContent); the
// older streams leave the page, so what is drawn next lies above the old
// content, in the page's initial state.
PageCanvas* PageWrapContents(EngineDocument* document, uint32_t page, uint32_t resolution);

}  // namespace tavex
