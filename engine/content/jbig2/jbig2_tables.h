// The standard Huffman tables of T.88 Annex B that the encoder writes with.
#pragma once

#include <cstdint>

#include "engine/core/base/writers.h"

namespace tavex {

enum class Jbig2Table : uint8_t {
  kB1,   // symbol dictionary: BMSIZE, export run lengths
  kB2,   // symbol dictionary: width deltas (never negative), with OOB
  kB4,   // symbol dictionary: height-class deltas
  kB6,   // text region: first S of a strip
  kB8,   // text region: S deltas within a strip, with OOB
  kB12,  // text region: strip deltas
};

// Writes the value's prefix code and its offset in the line's range; values
// beyond the table's ranges take its lower or upper range line.
void Jbig2PutValue(BitWriter* writer, Jbig2Table table, int64_t value);
// Writes the table's out-of-band code (B.2 and B.8 only).
void Jbig2PutOob(BitWriter* writer, Jbig2Table table);

}  // namespace tavex
