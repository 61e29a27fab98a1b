// A stamp annotation whose normal appearance is drawn through a canvas.
#pragma once

#include <cstdint>

#include "engine/content/canvas/canvas.h"
#include "engine/core/document/document.h"

namespace tavex {

// Creates a stamp annotation (as AnnotNewStamp) with a new Form XObject as
// its normal appearance, sized to the rectangle, and opens a canvas on it
// at the resolution: line end a blank, a fresh Resources dictionary. The
// caller draws and closes the canvas; returns the annotation.
CosObject* AnnotOpenAppearanceCanvas(EngineDocument* document, uint32_t page, Rect rect,
                                     const void* contents, uint32_t length, uint32_t stamp,
                                     uint32_t resolution, PageCanvas** canvas);
CosObject* AnnotOpenAppearanceCanvasByRef(EngineDocument* document, uint32_t page,
                                          const Rect* rect, const void* contents, uint32_t length,
                                          uint32_t stamp, uint32_t resolution,
                                          PageCanvas** canvas);

}  // namespace tavex
