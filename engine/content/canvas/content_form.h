// Old page content drawn from a form XObject of its own, for content a
// reader stops drawing before its end, or that readers read differently:
// the reader's stop then ends the form, each reader draws the form as it
// drew the content, and what the page draws after it still shows.
#pragma once

#include <cstdint>

#include "engine/content/canvas/canvas.h"
#include "engine/content/canvas/content_balance.h"

namespace tavex {

// Whether content of that balance needs a form of its own: a reader stops
// inside it, what it leaves open cannot be closed, the readers' balances
// differ, or it ends in inline image data cut short, which readers leave
// undrawn and no closing could end without drawing it.
bool ContentNeedsOwnForm(const ContentBalance& balance);

// The canvas's data from start to its end, old content of that balance
// whose own bytes end at end (line ends that copying it put in may follow),
// moves into a new form XObject, compressed at the save, with a copy of the
// canvas's resources and bounds as its bounding box; in its place the
// canvas draws the form ("Do" under a new "Fm" name in its resources) in
// the space current there. The form's content is padded as
// CanvasPadContent pads it, but for content that ends inside an inline
// image: readers took the end of its bytes for the end of the image, so the
// form ends there too. The canvas stays positioned at the end of its data.
void CanvasMoveContentToForm(PageCanvas* canvas, uint32_t start, uint32_t end,
                             const ContentBalance& balance, const Rect& bounds);

}  // namespace tavex
