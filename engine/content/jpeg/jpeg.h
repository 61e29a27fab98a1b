// JPEG through libjpeg: encoding raster images for DCT image objects, and
// decoding JPEG files into raster images.
#pragma once

#include "engine/content/raster/raster_image.h"
#include "engine/content/jpeg/jpeg_glue.h"

namespace tavex {

// Writes the image (8 bits per component; gray, RGB or CMYK, CMYK samples as
// they are) as a JPEG at the quality 0..100. libjpeg's failures raise 17; a
// failing stream raises its own code.
void JpegEncodeImage(const RasterImage* image, EngineStream* stream, int32_t quality);

// Reads a JPEG as gray, RGB or CMYK (CMYK samples turned back from Adobe's
// inverted form). libjpeg's failures raise 17, an output colour space of
// another kind 18; a truncated file ends in an end-of-image marker.
RasterImage* JpegLoadImage(EngineStream* stream);

}  // namespace tavex
