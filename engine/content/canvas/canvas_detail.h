// The output conventions every canvas operator follows, for the canvas's
// own families (state, paths, images, text).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/content/canvas/canvas.h"
#include "engine/core/base/well_known_names.h"

namespace tavex {

// Operands separated by one blank, as StreamWriteReal writes them.
void CanvasWriteNumbers(PageCanvas* canvas, std::initializer_list<double> values);
// The operator text as given (with its leading blank when it has operands),
// then the line end.
void CanvasWriteOperator(PageCanvas* canvas, const char* text);
// The key under which object sits in the resources' category dictionary
// (XObject, ExtGState, Font), put there under the first free name of prefix
// and the counter when it is not there yet. The category becomes a new
// direct dictionary when it is not one; resources that are not a dictionary
// get nothing, and the name is still invented.
Atom CanvasResourceKey(PageCanvas* canvas, WellKnownName category, const char* prefix,
                       uint32_t& counter, CosObject* object);
// "/" and the name.
void CanvasWriteName(PageCanvas* canvas, Atom name);

}  // namespace tavex
