// The reference device that text and metafile code measure against. The
// engine has no screen to ask, so a document carries its own: by default a
// device of 96 pixels per inch in both directions.
#pragma once

#include <cstdint>

#include "engine/core/base/context.h"

namespace tavex {

inline constexpr int32_t kDefaultPixelsPerInch = 96;

struct MeasureContext {
  int32_t pixelsPerInchX;
  int32_t pixelsPerInchY;
};

// A copy of model owned by the caller, or the default device when model is
// null. A resolution below 1 raises 7 "Out Of Bound".
MeasureContext* MeasureContextNew(EngineContext* context, const MeasureContext* model);
void MeasureContextFree(EngineContext* context, MeasureContext* measure);

}  // namespace tavex
