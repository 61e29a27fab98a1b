// Code tables of the CCITT Group 4 coder.
#pragma once

#include <cstdint>

namespace tavex {

struct CcittCode {
  uint8_t length;  // bits
  uint16_t value;  // the code, right-aligned
  uint16_t run;    // run length it stands for
};

// Terminating codes for runs 0-63 at their run length, make-up codes for
// runs of 64-2560 at 63 + run / 64 (index 103 is the 2560 code).
inline constexpr uint32_t kCcittRunCodes = 104;
inline constexpr uint32_t kCcittLargestMakeUp = 103;
extern const CcittCode kCcittWhiteCodes[kCcittRunCodes];
extern const CcittCode kCcittBlackCodes[kCcittRunCodes];

// The two-dimensional mode codes of T.6.
inline constexpr CcittCode kCcittPass = {4, 0x1, 0};
inline constexpr CcittCode kCcittHorizontal = {3, 0x1, 0};
// Vertical codes by a1 - b1 + 3: VL3, VL2, VL1, V0, VR1, VR2, VR3.
inline constexpr CcittCode kCcittVertical[7] = {{7, 0x02, 0}, {6, 0x02, 0}, {3, 0x2, 0},
                                                {1, 0x1, 0},  {3, 0x3, 0}, {6, 0x03, 0},
                                                {7, 0x03, 0}};

}  // namespace tavex
