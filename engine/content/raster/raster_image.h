// The engine's in-memory picture: what the importers decode into, the
// encoders (JPEG, CCITT, JBIG2) read, and the image objects are made from.
#pragma once

#include <cstdint>

#include "engine/core/base/context.h"

namespace tavex {

// One picture in memory. Rows run from the top, each rowBytes long with no
// padding beyond the last whole byte; 1-bit rows hold the leftmost pixel in
// the most significant bit and a 0 bit is black; 8-bit samples are
// interleaved in component order (R G B, or C M Y K).
struct RasterImage {
  EngineContext* context;
  uint32_t width;
  uint32_t height;
  uint32_t rowBytes;
  uint32_t components;        // 1 gray, 3 RGB, 4 CMYK
  uint32_t bitsPerComponent;  // 1 or 8
  uint8_t* pixels;            // height x rowBytes, not cleared
};

// A sample with straight (not premultiplied) alpha shown over white, both
// 0-255, rounded to nearest: how pictures with transparency become opaque
// ones, as the program's own picture loader makes them.
inline uint8_t RasterOverWhite(uint32_t sample, uint32_t alpha) {
  return static_cast<uint8_t>((sample * alpha + 255 * (255 - alpha) + 127) / 255);
}

RasterImage* ImageNew(EngineContext* context, uint32_t width, uint32_t height,
                      uint32_t bitsPerComponent, uint32_t components);
void ImageFree(RasterImage* image);
// Replaces the pixel buffer with an uncleared one for the new dimensions.
void ImageResize(RasterImage* image, uint32_t width, uint32_t height, uint32_t bitsPerComponent,
                 uint32_t components);
uint32_t ImageGetWidth(const RasterImage* image);
uint32_t ImageGetHeight(const RasterImage* image);
uint32_t ImageGetComponents(const RasterImage* image);
uint32_t ImageGetBitsPerComponent(const RasterImage* image);
// A row not below the height raises 7.
uint8_t* ImageGetRow(RasterImage* image, uint32_t row);

}  // namespace tavex
