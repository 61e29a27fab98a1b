/*
 * Pure layout arithmetic for TProgressCyl: the shading level of each effect, the shadow offset,
 * the rectangle insets, where the fill ends, the caption, and where the caption is placed.
 */
#include "controls/progress_cyl/cylinder_geometry.h"

#include <algorithm>

#include "controls/vcl/colors.h"

int CylinderLevel(TCylinderEffect effect) {
  static constexpr int kLevels[] = {1, 51, 102, 153, 204, 255};
  return kLevels[effect];
}

int FontShadowOffset(TFontEffect effect) {
  switch (effect) {
    case feShadowTopLeft: return -1;
    case feShadowBottomRight: return 1;
    default: return 0;
  }
}

CylinderGeometry ComputeCylinderGeometry(int width, int height, int bevelWidth, int borderWidth,
                                         int level) {
  CylinderGeometry geometry;
  geometry.bevelInset = bevelWidth + borderWidth;
  // Example: bevelWidth 1 and borderWidth 2 on a 150 x 22 control give d1 = 3 and d2 = 4, a bevel
  // rectangle of (3, 3, 144 x 16) and an inner rectangle of (4, 4, 142 x 14).
  geometry.innerInset = 2 * bevelWidth + borderWidth;
  const int d1 = geometry.bevelInset;
  const int d2 = geometry.innerInset;
  geometry.outer = QRect(0, 0, width, height);
  geometry.bevel = QRect(d1, d1, width - 2 * d1, height - 2 * d1);
  geometry.inner = QRect(d2, d2, width - 2 * d2, height - 2 * d2);
  geometry.valid = width >= 1 && height >= 1 && geometry.bevel.width() >= 1 &&
                   geometry.bevel.height() >= 1 && geometry.inner.width() >= 1 &&
                   geometry.inner.height() >= 1;
  if (geometry.valid) {
    // These use integer division: level 255 over an inner height of 14 gives 18, and over an inner
    // width of 142 gives 1.
    geometry.stepHorizontal = level / geometry.inner.height();
    geometry.stepVertical = level / geometry.inner.width();
  }
  return geometry;
}

CylinderFill ComputeCylinderFill(TProgressBarOrientation orientation, int width, int height,
                                 int innerInset, int min, int max, int position) {
  const int d2 = innerInset;
  const int n = position - min;
  const int range = max - min;
  // The original keeps the reciprocal as a 32-bit real; the products are
  // taken at full precision from there.
  const double q = static_cast<float>(1.0 / range);
  CylinderFill fill;
  fill.percent = static_cast<int>(RoundHalfEven(static_cast<double>(n) / range * 100));
  if (orientation == pbHorizontal) {
    // Example with width 150, d2 = 4, range 0..100 and position 50: a = 75, b = 4, fillEnd = 79
    // and the line column is 75. At position 0 the line is held to 5. At 100, a = 150 and b = 8,
    // so the line is at 146, one past the inner right edge of 145, and the whole inner width is
    // fill.
    const long long a = RoundHalfEven(static_cast<double>(width) * n * q);
    const long long b = RoundHalfEven(static_cast<double>(d2) * n * q * 2);
    fill.fillEnd = static_cast<int>(a + 2 * d2 - b);
    fill.lineCoordinate = std::max(static_cast<int>(d2 + a - b), d2 + 1);
  } else {
    const long long a = RoundHalfEven(static_cast<double>(height) * n * q);
    const long long b = RoundHalfEven(2.0 * d2 * n * q);
    // Example with height 100 and d2 = 4: position min gives row 96, which is clamped to 94.
    // Position max gives a − b = 92 and row 4, the inner top.
    const int row = static_cast<int>((height - d2) - (a - b));
    fill.fillEnd = row;
    // Mirrors the horizontal rule: an empty bar keeps its line one row above
    // the inner bottom edge, a full one keeps it on the inner top row.
    fill.lineCoordinate = std::clamp(row, d2, std::max(d2, height - d2 - 2));
  }
  return fill;
}

QString CylinderText(int percent, const QString& text, const QString& textDone) {
  // For example, 42 with text " %" gives "42 %".
  if (percent == 100 && !textDone.isEmpty()) return textDone;
  return QString::number(percent) + text;
}

QPoint CylinderTextOrigin(TFontOrientation orientation, int width, int height, int textWidth,
                          int textHeight) {
  // Halving rounds toward zero, as integer division does.
  switch (orientation) {
    case foTopToBottom:
      // For top-to-bottom text the corner lies textHeight to the right of the centred left edge.
      // For bottom-to-top text it lies textWidth below the centred top. The turned text extends to
      // the left of, or above, that corner.
      return {textHeight + (width - textHeight) / 2 - 1, (height - textWidth) / 2};
    case foBottomToTop:
      return {(width - textHeight) / 2 + 1, textWidth + (height - textWidth) / 2};
    default:
      // Example: a 150 x 22 control with a 30 x 15 caption gives (60, 4).
      return {(width - textWidth) / 2, (height - textHeight) / 2 + 1};
  }
}
