// Where the stamp goes on one page: its top-left corner and size in the
// canvas's top-down coordinates, and the rectangle it covers in PDF user
// space.
#pragma once

#include "app/worker/work_option.h"
#include "engine/core/base/writers.h"

namespace vantrel {

class TPDFPaintBox;

struct StampPlacement {
  double x;
  double y;
  double width;   // in canvas units, which are the page's user-space units
  double height;
  tavex::Rect covered;  // normalised: left, bottom, right, top
};

// box is the reference page box in user space, given by any two opposite
// corners, as a reader clips it. It is taken into the canvas's coordinates
// first, so the nine positions and the margins act on the page as a reader
// sees it, whatever its rotation; on an unrotated page this is the plain
// arithmetic over l, b, r, t and the canvas height. The job's size and
// margins are in points; userUnit (points per user-space unit, from the
// page's UserUnit) turns them into the page's units, so that the stamp
// keeps its physical size on any page.
StampPlacement PlaceStamp(const tavex::Rect& box, double userUnit, const TWorkOption& option,
                          TPDFPaintBox& canvas);

}  // namespace vantrel
