// A canvas on one content stream of a page, in the canvas's top-down
// coordinates (units of 72 / the document's Resolution points). Releasing
// the paint box closes the canvas, which writes the stream back.
#pragma once

#include <string>

#include "engine/content/canvas/canvas.h"

namespace vantrel {

class TPDFPage;

class TPDFPaintBox {
 public:
  // Takes ownership of the canvas; page may be null.
  TPDFPaintBox(TPDFPage* page, tavex::PageCanvas* canvas);
  // Closes the canvas when that has not happened yet; never raises.
  ~TPDFPaintBox();
  TPDFPaintBox(const TPDFPaintBox&) = delete;
  TPDFPaintBox& operator=(const TPDFPaintBox&) = delete;

  // Leaves its page's list and destroys itself, closing the canvas.
  void Release();
  // Closes the canvas: Flate-compressed when the page's document says so,
  // or when there is no page.
  void Close();

  tavex::PageCanvas* Canvas() const { return canvas_; }
  // The displayed height in canvas units.
  double GetHeight();
  void ShowImage(int index, double x, double y, double width, double height, double angle);
  void GStateSave();
  void GStateRestore();
  void AppendLine(const std::string& text);
  // Between the canvas's top-down coordinates and PDF user space.
  void CanvasToUser(double& x, double& y);
  void UserToCanvas(double& x, double& y);

 private:
  TPDFPage* page_;
  tavex::PageCanvas* canvas_;
};

}  // namespace vantrel
