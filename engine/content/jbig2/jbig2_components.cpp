// Finding components: the next black pixel in row order, and the bounding
// box of its component by a walk around the component's outside.
#include <algorithm>
#include <bit>

#include "engine/content/jbig2/jbig2_encoder.h"

namespace tavex {
namespace {

// Directions of the walk, turning clockwise in this order.
enum Direction : int { kRight = 0, kDown = 1, kLeft = 2, kUp = 3 };
constexpr int64_t kStepX[4] = {1, 0, -1, 0};
constexpr int64_t kStepY[4] = {0, 1, 0, -1};

int TurnRight(int direction) { return (direction + 1) % 4; }
int TurnLeft(int direction) { return (direction + 3) % 4; }

}  // namespace

bool Jbig2FindNextPixel(const Jbig2Bitmap* page, uint32_t& x, uint32_t& y) {
  // Bits past the width are white in the encoder's pictures, so whole bytes
  // can be tested.
  for (; y < page->height; ++y, x = 0) {
    const uint8_t* row = Jbig2BitmapRow(page, y);
    for (uint32_t index = x / 8; index < page->rowBytes; ++index) {
      uint8_t black = static_cast<uint8_t>(~row[index]);
      if (index == x / 8) black &= static_cast<uint8_t>(0xFFu >> (x % 8));
      if (black == 0) continue;
      x = index * 8 + static_cast<uint32_t>(std::countl_zero(black));
      return true;
    }
  }
  return false;
}

// The walker moves over white positions (outside the picture counts as
// white) and keeps the component on its right-hand side, so eight-connected
// pixels are one component. The box is the inside of the positions walked.
// Coordinates are signed: the walk passes the row above and the column left
// of the picture. The start pixel is the first black one in row order, so
// the pixels above it and left of it are white. A walk stops when it stands
// on its first position again; one that would take more steps than the walk
// has states cannot come back and is cut short. Its box still holds the
// start pixel, and the pixels outside the box stay in the picture to be
// found again.
Jbig2Box Jbig2TraceComponent(const Jbig2Bitmap* page, uint32_t startX, uint32_t startY) {
  int64_t left = startX, top = startY, right = startX, bottom = startY;
  int64_t x = startX, y = startY;
  int direction = kUp;
  const uint64_t stepLimit = 4 * (uint64_t{page->width} + 2) * (uint64_t{page->height} + 2);

  auto step = [&] {
    int next = TurnRight(direction);
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!Jbig2PixelIsBlack(page, x + kStepX[next], y + kStepY[next])) break;
      next = TurnLeft(next);
    }
    direction = next;
    x += kStepX[direction];
    y += kStepY[direction];
    if (x < left) left = x + 1;
    if (y < top) top = y + 1;
    if (x > right) right = x - 1;
    if (y > bottom) bottom = y - 1;
  };

  step();
  const int64_t firstX = x, firstY = y;
  for (uint64_t steps = 0; steps < stepLimit; ++steps) {
    step();
    if (x == firstX && y == firstY) break;
  }
  // The walk stays next to the component, so the box lies inside the
  // picture; the clamp keeps the erase inside it whatever the walk did.
  const int64_t lastColumn = int64_t{page->width} - 1, lastRow = int64_t{page->height} - 1;
  return Jbig2Box{static_cast<uint32_t>(std::clamp<int64_t>(left, 0, startX)),
                  static_cast<uint32_t>(std::clamp<int64_t>(top, 0, startY)),
                  static_cast<uint32_t>(std::clamp<int64_t>(right, startX, lastColumn)),
                  static_cast<uint32_t>(std::clamp<int64_t>(bottom, startY, lastRow))};
}

}  // namespace tavex
