// How the "q" and "Q" of existing page content pair up, and the padding
// that keeps such content from reaching the graphics state around it.
// Readers take a "Q" without a pending "q" differently: Poppler stops
// drawing there, MuPDF ignores it; wrapped in "q" ... "Q", the same content
// restores the wrapper's state instead, and the wrapper's own "Q" becomes
// the unmatched one.
#pragma once

#include <cstdint>

#include "engine/content/canvas/canvas.h"

namespace tavex {

struct ContentBalance {
  uint32_t unmatchedRestores;  // "Q" met while no "q" of the content was open
  uint32_t openSaves;          // "q" still open at the end
};

// Counts over content-stream bytes as a reader tokenises them: operators
// inside strings, comments, names, arrays, dictionaries and the data of
// inline images (BI ... ID ... EI) do not count.
ContentBalance ContentGetBalance(const uint8_t* data, uint32_t size);

// The canvas's data from start to its end is old content: as many "q" lines
// go in at start as it has unmatched "Q", and one "Q" line follows it for
// each "q" it leaves open, so that it neither restores a state saved before
// start nor leaves one saved after it. The canvas stays positioned at the
// end of its data.
void CanvasBalanceContent(PageCanvas* canvas, uint32_t start);

}  // namespace tavex
