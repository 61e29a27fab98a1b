// Where the stamp goes on one page: its top-left corner in the canvas's
// top-down coordinates, and the rectangle it covers in PDF user space.
#pragma once

#include "app/worker/work_option.h"
#include "engine/core/base/writers.h"

namespace vantrel {

class TPDFPaintBox;

struct StampPlacement {
  double x;
  double y;
  tavex::Rect covered;  // normalised: left, bottom, right, top
};

// box is the reference page box in user space, given by any two opposite
// corners. It is taken into the canvas's coordinates first, so the nine
// positions and the margins act on the page as a reader sees it, whatever
// its rotation; on an unrotated page this is the plain arithmetic over
// l, b, r, t and the canvas height.
StampPlacement PlaceStamp(const tavex::Rect& box, const TWorkOption& option,
                          TPDFPaintBox& canvas);

}  // namespace vantrel
