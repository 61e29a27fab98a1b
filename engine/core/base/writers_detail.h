// Writers only the core's object serialisation uses: reals read from a file
// are written back as they were read.
#pragma once

#include <cstdint>

#include "engine/core/base/stream.h"

namespace tavex {

// The shortest plain decimal text (never an exponent) that reads back as
// exactly value, for reals read from a file; from 2^53 on, the value's
// full digits. A whole value past 32 bits ends in ".0", so that it stays a
// real every reader takes.
uint32_t StreamWriteExactReal(EngineStream* stream, double value);
uint32_t ExactRealTextLength(double value);
// The full digits of a whole value, for integers read from a file that do
// not fit 32 bits.
uint32_t StreamWriteWholeNumber(EngineStream* stream, double value);
uint32_t WholeNumberTextLength(double value);

}  // namespace tavex
