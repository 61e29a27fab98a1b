/*
 * Turns stored colour values into RGB and provides rounding and clamping helpers. ColorToRGB
 * either unpacks a fixed colour's bytes or maps a system colour onto a palette role.
 * RoundHalfEven, ClampByte and MulDiv are independent numeric helpers.
 */
#include "controls/vcl/colors.h"

#include <cmath>
#include <cstdlib>

QColor ColorToRGB(TColor color, const QPalette& palette) {
  // Any value whose high byte is not 0xFF is a fixed colour: 0x000080FF gives red 0xFF, green
  // 0x80, blue 0.
  if ((color & kSystemColor) != kSystemColor) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  }
  // A system colour with no case below falls back to the button face role.
  QPalette::ColorRole role = QPalette::Button;
  switch (color) {
    case clWindow: role = QPalette::Base; break;
    case clWindowText: role = QPalette::Text; break;
    case clHighlight: role = QPalette::Highlight; break;
    case clHighlightText: role = QPalette::HighlightedText; break;
    case clBtnFace: role = QPalette::Button; break;
    case clBtnShadow: role = QPalette::Dark; break;
    case clBtnText: role = QPalette::ButtonText; break;
    case clBtnHighlight: role = QPalette::Light; break;
    case cl3DDkShadow: role = QPalette::Shadow; break;
    case cl3DLight: role = QPalette::Midlight; break;
    default: break;
  }
  QColor rgb = palette.color(QPalette::Active, role);
  // The palette entry may carry transparency, so the result is forced opaque.
  rgb.setAlpha(255);
  return rgb;
}

long long RoundHalfEven(double value) {
  // The program never leaves the default rounding mode, to-nearest-even.
  return std::llrint(value);
}

int ClampByte(double value) {
  // Written as !(value > 0) so that NaN also gives 0.
  if (!(value > 0)) return 0;
  if (value > 255) return 255;
  // Truncates toward zero, so 12.9 gives 12.
  return static_cast<int>(value);
}

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return 0;
  // The product is taken in 64 bits so it cannot overflow before the division.
  const long long product = static_cast<long long>(number) * numerator;
  const long long half = std::llabs(denominator) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  // Adding half the divisor to the magnitude rounds halves away from zero: MulDiv(5, 1, 2) is (5 +
  // 1) / 2 = 3, and MulDiv(-5, 1, 2) is -3.
  const long long magnitude = (std::llabs(product) + half) / std::llabs(denominator);
  return static_cast<int>(negative ? -magnitude : magnitude);
}
