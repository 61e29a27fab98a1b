// Helpers shared by the field appearance drawings.
#pragma once

#include <cstdint>

#include "engine/content/canvas/canvas.h"
#include "engine/core/base/device_color.h"
#include "engine/forms/fields/field_record.h"

namespace tavex::appearance {

// The document font index of a field font: a standard font is added to the
// font list with WinAnsiEncoding (or found there); otherwise fontNumber is
// the index.
int32_t FontIndex(EngineDocument* document, const FieldFont& font);

// The same component count, each component 1 - c.
DeviceColor InverseColor(DeviceColor color);

// The box filled with the background and outlined in the border colour,
// over the whole canvas.
void DrawFilledBox(PageCanvas* canvas, const FieldBox& box);

}  // namespace tavex::appearance
