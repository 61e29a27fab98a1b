// JBIG2 coding of 1-bit pictures for the JBIG2Decode filter: embedded data
// (no file header) with one page, one symbol dictionary and one text region,
// all Huffman coded. The coding is lossy only where two shapes of the same
// size differ in a few isolated pixels; see jbig2_symbols.cpp.
#pragma once

#include <cstdint>

#include "engine/content/raster/raster_image.h"
#include "engine/core/base/stream.h"

namespace tavex {

// Writes a 1-bit gray image (the caller guarantees 1 component, 1 bit).
void Jbig2EncodeImage(const RasterImage* image, EngineStream* output);

// Writes the picture of width x height pixels whose rows start at rows,
// rowBytes apart, from the top; the leftmost pixel is the most significant
// bit and a 0 bit is black. Bits past the width in a row's last byte are
// ignored. A picture without pixels writes nothing.
void Jbig2EncodeBits(EngineStream* output, uint32_t width, uint32_t height, uint32_t rowBytes,
                     const uint8_t* rows);

}  // namespace tavex
