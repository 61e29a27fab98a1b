/*
 * Builds a caller-owned copy of a measuring device, 96 pixels per inch each way by default, after
 * checking both resolutions.
 */
#include "engine/core/base/measure_context.h"

namespace tavex {

MeasureContext* MeasureContextNew(EngineContext* context, const MeasureContext* model) {
  const MeasureContext values =
      model ? *model : MeasureContext{kDefaultPixelsPerInch, kDefaultPixelsPerInch};
  // Checking before allocating means a bad model raises with nothing to free.
  if (values.pixelsPerInchX < 1 || values.pixelsPerInchY < 1) {
    RaiseError(context, err::kOutOfBound);
  }
  auto* measure = static_cast<MeasureContext*>(EngineAlloc(context, sizeof(MeasureContext)));
  *measure = values;
  return measure;
}

void MeasureContextFree(EngineContext* context, MeasureContext* measure) {
  EngineFree(context, measure);
}

}  // namespace tavex
