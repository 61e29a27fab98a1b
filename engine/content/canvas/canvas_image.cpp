// Drawing an image of the document's image list on a canvas.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/content/canvas/canvas.h"
#include "engine/content/canvas/canvas_detail.h"
#include "engine/content/images/images.h"

namespace tavex {
namespace {

// The turn of the displayed page as a linear map of PDF space, [a b c d]:
// the base matrix is the unit scale times a flip of y times this turn, so
// an image matrix built for an upright page and multiplied by it stays
// upright on the page as displayed.
constexpr float kPageTurns[4][4] = {
    {1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};

}  // namespace

void CanvasShowImage(PageCanvas* canvas, uint32_t index, double x, double y, double width,
                     double height, double angle) {
  EngineDocument* document = canvas->document;
  if (index >= DocGetImageCount(document)) RaiseError(document->context, err::kOutOfBound);
  CosObject* xobject = DocGetImage(document, index)->xobject;
  CanvasEndText(canvas);
  // The image's lower-left corner in canvas space.
  double cornerX = x;
  double cornerY = y + height;
  CanvasTransformPoint(canvas, cornerX, cornerY);

  float cosine = 1;
  float sine = 0;
  // Angles of a thousandth of a degree or less are no turn.
  if (std::fabs(angle) > 0.001) {
    const float theta = static_cast<float>(angle * std::numbers::pi * (1.0 / 180));
    cosine = static_cast<float>(std::cos(theta));
    sine = static_cast<float>(std::sin(theta));
  }
  const float w = static_cast<float>(width * canvas->unitScale);
  const float h = static_cast<float>(height * canvas->unitScale);

  // The picture fills w x h points, turned counter-clockwise by the angle
  // about its lower-left corner; under a world transform or a placement the
  // direction matrix orients it.
  float a, b, c, d;
  if (!canvas->worldActive && !canvas->placementActive) {
    a = w * cosine;
    b = w * sine;
    c = -h * sine;
    d = h * cosine;
  } else {
    const Matrix& m = canvas->directionMatrix;
    a = w * (m.a * cosine + m.b * sine);
    b = w * (m.c * cosine + m.d * sine);
    c = h * (m.b * cosine - m.a * sine);
    d = h * (m.d * cosine - m.c * sine);
  }
  const float* turn = kPageTurns[canvas->rotation & 3];
  const float ta = a * turn[0] + b * turn[2];
  const float tb = a * turn[1] + b * turn[3];
  const float tc = c * turn[0] + d * turn[2];
  const float td = c * turn[1] + d * turn[3];

  const Atom key = CanvasResourceKey(canvas, kNameXObject, "Img", canvas->imageNameCounter, xobject);
  CanvasSaveState(canvas);
  CanvasWriteNumbers(canvas, {ta, tb, tc, td, cornerX, cornerY});
  CanvasWriteOperator(canvas, " cm");
  CanvasWriteName(canvas, key);
  CanvasWriteOperator(canvas, " Do");
  CanvasRestoreState(canvas);
}

}  // namespace tavex
