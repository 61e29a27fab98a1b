/*
 * Builds a button's gradient face bitmap and decides, from the state bits of TAdvCustomControl,
 * whether the face is inset and framed. GradientFace fills each band row by row with the colour
 * BandColor gives it. FaceInset and DrawsFrame are pure tests on a state value, and DrawsFrame
 * builds on FaceInset.
 */
#include "controls/adv_button/button_faces.h"

#include <QPainter>
#include <random>

#include "controls/adv_button/adv_custom_control.h"
#include "controls/vcl/colors.h"

int QualitySteps(TAdvQuality quality) {
  static constexpr int kSteps[] = {8, 16, 32};
  return kSteps[quality];
}

namespace {

// Band 0 gets exactly `first` and band steps − 1 gets exactly `second`. For red 0 to 255 over 8
// steps, band 1 is 0 + round(255 / 7 = 36.43) = 36.
QColor BandColor(const QColor& first, const QColor& second, int band, int steps) {
  const auto channel = [&](int from, int to) {
    return static_cast<int>(from + RoundHalfEven(static_cast<double>(band) * (to - from) / (steps - 1)));
  };
  return QColor(channel(first.red(), second.red()), channel(first.green(), second.green()),
                channel(first.blue(), second.blue()));
}

}  // namespace

QImage GradientFace(QSize size, const QColor& first, const QColor& second, int steps, bool dither) {
  if (size.width() <= 0 || size.height() <= 0) return {};
  QImage face(size, QImage::Format_RGB32);
  // A fixed seed: the same button looks the same on every paint.
  std::minstd_rand random(size.width() * 65537 + size.height());
  QColor previous;
  for (int band = 0; band < steps; ++band) {
    const int top = MulDiv(band, size.height(), steps);
    const int bottom = MulDiv(band + 1, size.height(), steps);
    const QColor color = BandColor(first, second, band, steps);
    for (int y = top; y < bottom; ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(face.scanLine(y));
      for (int x = 0; x < size.width(); ++x) {
        // The generator is drawn from only here, on the first row of each band after band 0, so
        // its sequence depends only on size and steps and the pattern repeats.
        const bool scatter = dither && band > 0 && y == top && random() % 2 == 0;
        row[x] = (scatter ? previous : color).rgb();
      }
    }
    previous = color;
  }
  return face;
}

bool FaceInset(int state) {
  const bool hot = state & TAdvCustomControl::kHot;
  const bool pressed = state & TAdvCustomControl::kPressed;
  const bool focused = state & TAdvCustomControl::kFocused;
  // For example, hot alone or focused alone gives true, hot and pressed together gives false, and
  // kNoState alone gives false.
  return (hot || focused || pressed) && !(hot && pressed);
}

bool DrawsFrame(int state, bool defaultFramed) {
  const bool hot = state & TAdvCustomControl::kHot;
  const bool pressed = state & TAdvCustomControl::kPressed;
  if (hot && pressed) return defaultFramed;
  return FaceInset(state) || defaultFramed;
}
