#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

// Colours as the form designer stores them: 0x00BBGGRR for a fixed colour, or
// a system colour (high byte 0xFF, low byte the system colour's index) that is
// looked up in the widget's palette when it is painted.
using TColor = std::uint32_t;

constexpr TColor RGB(int red, int green, int blue) {
  return static_cast<TColor>(red & 0xFF) | static_cast<TColor>(green & 0xFF) << 8 |
         static_cast<TColor>(blue & 0xFF) << 16;
}

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clMaroon = RGB(128, 0, 0);
constexpr TColor clGreen = RGB(0, 128, 0);
constexpr TColor clNavy = RGB(0, 0, 128);
constexpr TColor clPurple = RGB(128, 0, 128);
constexpr TColor clTeal = RGB(0, 128, 128);
constexpr TColor clGray = RGB(128, 128, 128);
constexpr TColor clSilver = RGB(192, 192, 192);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clYellow = RGB(255, 255, 0);
constexpr TColor clBlue = RGB(0, 0, 255);
constexpr TColor clAqua = RGB(0, 255, 255);
constexpr TColor clWhite = RGB(255, 255, 255);

constexpr TColor kSystemColor = 0xFF000000u;
constexpr TColor clWindow = kSystemColor | 5;
constexpr TColor clWindowText = kSystemColor | 8;
constexpr TColor clHighlight = kSystemColor | 13;
constexpr TColor clHighlightText = kSystemColor | 14;
constexpr TColor clBtnFace = kSystemColor | 15;
constexpr TColor clBtnShadow = kSystemColor | 16;
constexpr TColor clBtnText = kSystemColor | 18;
constexpr TColor clBtnHighlight = kSystemColor | 20;
constexpr TColor cl3DDkShadow = kSystemColor | 21;
constexpr TColor cl3DLight = kSystemColor | 22;

// The colour as red, green and blue; system colours come from the palette's
// roles of the same meaning (button face, highlight, window, the 3D edges).
QColor ColorToRGB(TColor color, const QPalette& palette);

// Rounds half to even, as the designer language's Round does.
long long RoundHalfEven(double value);

// A value held to 0..255 (values are whole numbers already truncated).
int ClampByte(double value);

// (number x numerator) / denominator rounded to the nearest, halves away from
// zero, as the system's MulDiv does; 0 when the denominator is 0.
int MulDiv(int number, int numerator, int denominator);
