// Old page content drawn from a form XObject of its own, for content a
// reader stops drawing before its end: the reader's stop then ends the
// form, and what the page draws after it still shows.
#pragma once

#include <cstdint>

#include "engine/content/canvas/canvas.h"

namespace tavex {

// The canvas's data from start to its end moves into a new form XObject,
// compressed at the save, with a copy of the canvas's resources and the
// canvas's area as its bounding box; in its place the canvas draws the
// form ("Do" under a new "Fm" name in its resources). The canvas stays
// positioned at the end of its data.
void CanvasMoveContentToForm(PageCanvas* canvas, uint32_t start);

}  // namespace tavex
