// Huffman code lengths and canonical codes for the text region's symbol ID
// table and for the run codes that carry it.
#pragma once

#include <cstdint>

#include "engine/core/base/context.h"

namespace tavex {

// Run codes 0-31 give a code length; 32, 33 and 34 repeat (T.88 7.4.3.1.7).
inline constexpr uint32_t kJbig2RunCodeCount = 35;
// Run-code lengths travel in 4 bits; symbol code lengths must have a run
// code (0-31).
inline constexpr uint32_t kJbig2MaxRunCodeLength = 15;
inline constexpr uint32_t kJbig2MaxSymbolCodeLength = 31;

// Huffman code lengths for the frequencies, none longer than maxLength:
// 0 for a frequency of 0, 1 when a single entry is used. count must not
// exceed 2^maxLength.
void Jbig2CodeLengths(EngineContext* context, const uint32_t* frequencies, uint32_t count,
                      uint32_t maxLength, uint8_t* lengths);
// Canonical codes from code lengths (T.88 B.3): shorter codes first, index
// order within a length.
void Jbig2AssignCodes(const uint8_t* lengths, uint32_t count, uint32_t* codes);

}  // namespace tavex
