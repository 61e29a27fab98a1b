#include "app/stamp/stamp_placement.h"

#include <algorithm>

#include "app/objects/pdf_paint_box.h"

namespace vantrel {

StampPlacement PlaceStamp(const tavex::Rect& box, double userUnit, const TWorkOption& option,
                          TPDFPaintBox& canvas) {
  // The box as displayed: two opposite corners through the inverse of the
  // canvas mapping give its left, top, right and bottom edges.
  double x0 = box.left, y0 = box.bottom, x1 = box.right, y1 = box.top;
  canvas.UserToCanvas(x0, y0);
  canvas.UserToCanvas(x1, y1);
  const double left = std::min(x0, x1), right = std::max(x0, x1);
  const double top = std::min(y0, y1), bottom = std::max(y0, y1);

  const double width = option.Width / userUnit, height = option.Height / userUnit;
  const int column = option.Position % 3, row = option.Position / 3;
  double x = column == 0 ? left : column == 1 ? left + (right - left - width) / 2 : right - width;
  double y = row == 0 ? top : row == 1 ? top + ((bottom - top) - height) / 2 : bottom - height;
  x += option.OffsetX / userUnit;
  y += option.OffsetY / userUnit;

  // The covered area back in user space, for the link.
  double ax = x, ay = y, bx = x + width, by = y + height;
  canvas.CanvasToUser(ax, ay);
  canvas.CanvasToUser(bx, by);
  return {x, y, width, height,
          {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)}};
}

}  // namespace vantrel
