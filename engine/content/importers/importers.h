// Readers of image files into raster images: BMP (the engine's own), PNG
// and TIFF (through libpng and libtiff); JPEG is in jpeg/jpeg.h. Each takes
// a stream positioned at the start of the picture and returns a new image
// owned by the caller: 1 component of 1 bit (0 black), or 1, 3 or 4
// components of 8 bits, rows from the top.
#pragma once

#include <cstdint>

#include "engine/content/raster/raster_image.h"
#include "engine/core/base/stream.h"

namespace tavex {

// The most samples (width x height x components) a decoded picture may
// hold: 2^28, 256 MB of pixels (a 9000 x 9000 RGB picture fits). A file of a
// few hundred bytes can declare a picture of terabytes; readers refuse
// larger ones with their own error before allocating anything for them.
inline constexpr uint64_t kMaxImageSamples = uint64_t{1} << 28;

inline bool ImageSizeAllowed(uint64_t width, uint64_t height, uint64_t components) {
  return width > 0 && height > 0 && width <= kMaxImageSamples && height <= kMaxImageSamples &&
         width * height <= kMaxImageSamples / components;
}

RasterImage* BmpLoadImage(EngineStream* stream);
RasterImage* PngLoadImage(EngineStream* stream);
// The page index picks the directory; one not below the page count raises 7.
RasterImage* TiffLoadImage(EngineStream* stream, uint32_t page);
// The number of directories (pages), as a 16-bit count.
uint32_t TiffCountImages(EngineContext* context, EngineStream* stream);

}  // namespace tavex
