// Writers only the core's object serialisation uses: reals read from a file
// are written back as they were read.
#pragma once

#include <cstdint>

#include "engine/core/base/stream.h"

namespace tavex {

// The shortest plain decimal text (never an exponent) that reads back as
// exactly value: for numbers read from a file.
uint32_t StreamWriteExactReal(EngineStream* stream, double value);
uint32_t ExactRealTextLength(double value);

}  // namespace tavex
