// CCITT Group 4 (ITU-T T.6) coding of bilevel images.
#pragma once

#include "engine/content/raster/raster_image.h"
#include "engine/core/base/stream.h"

namespace tavex {

// Writes the image (1 component, 1 bit, as the caller guarantees) as T.6
// data: no EOL, no EOFB, no byte alignment between rows, the last byte
// padded with 0 bits. An image of width or height 0 writes nothing. The
// data reads with K -1, BlackIs1 false.
void CcittG4EncodeImage(const RasterImage* image, EngineStream* stream);

}  // namespace tavex
