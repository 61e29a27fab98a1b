/*
 * Draws bevelled frames one ring at a time and plain lines that leave out their end pixel, both
 * through a QPainter.
 */
#include "controls/vcl/frame3d.h"

#include <cstdlib>

QRect Frame3D(QPainter& painter, QRect rect, const QColor& top, const QColor& bottom, int width) {
  // Stops once the rectangle collapses, so a width above half the shorter side never draws past
  // the centre, and the returned rectangle is then empty.
  for (; width > 0 && rect.width() > 0 && rect.height() > 0; --width) {
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), top);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), top);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), bottom);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), bottom);
    rect.adjust(1, 1, -1, -1);
  }
  return rect;
}

// An integer Bresenham walk whose error term picks, for each pixel, a step in x, y or both.
void LineToExclusive(QPainter& painter, int x0, int y0, int x1, int y1) {
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int stepX = x0 < x1 ? 1 : -1;
  const int stepY = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  // The end point is checked before drawing, so it is never drawn, and equal endpoints draw
  // nothing.
  while (x0 != x1 || y0 != y1) {
    painter.drawPoint(x0, y0);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += stepX;
    }
    if (twice <= dx) {
      error += dx;
      y0 += stepY;
    }
  }
}
