#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>

// Draws `width` nested one-pixel rings just inside `rect`: the top row and
// left column of each ring in `top`, the bottom row and right column in
// `bottom` (bottom and right win at the two corners they share with top and
// left). Returns the rectangle inside the rings.
QRect Frame3D(QPainter& painter, QRect rect, const QColor& top, const QColor& bottom, int width);

// A line from (x0, y0) towards (x1, y1) that leaves out its last pixel, as the
// system's LineTo does.
void LineToExclusive(QPainter& painter, int x0, int y0, int x1, int y1);
