// A colour passed by value to the canvas and to annotations.
#pragma once

#include <cstdint>

namespace tavex {

// 1 component DeviceGray, 3 DeviceRGB, 4 DeviceCMYK; values nominally 0..1,
// those beyond the count unread.
struct DeviceColor {
  uint32_t components;
  double values[4];
};

}  // namespace tavex
