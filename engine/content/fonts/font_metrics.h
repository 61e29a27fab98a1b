// The metrics block of a document font: what the FontDescriptor and the
// Widths array are written from. The font readers fill it.
#pragma once

#include <cstdint>

#include "engine/core/base/context.h"

namespace tavex {

// Flags value of a nonsymbolic font in a FontDescriptor.
inline constexpr uint32_t kFontFlagsNonsymbolic = 32;

// Widths and box are in 1/1000 em, indexed by 8-bit code.
struct FontMetrics {
  uint32_t flags;
  int16_t widths[256];
  int16_t fontBox[4];  // xMin yMin xMax yMax
  int16_t italicAngle;
  int16_t ascent;
  int16_t descent;
  uint32_t capHeight;
  uint32_t stemWidth;
  int16_t underlinePosition;
  int16_t underlineThickness;
};

}  // namespace tavex
