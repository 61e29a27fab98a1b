// The in-memory picture: creation, resizing and row access.
#include <limits>

#include "engine/content/raster/raster_image.h"

namespace tavex {
namespace {

// Sizes in 64 bits: a row of width x bits x components bits rounded up to
// whole bytes, and the buffer of all rows. A picture whose buffer cannot be
// addressed with the engine's 32-bit sizes is refused as too large.
uint32_t RowBytesOf(EngineContext* context, uint32_t width, uint32_t bitsPerComponent,
                    uint32_t components) {
  // Width 10 at 1 bit gives 10 bits, and (10 + 7) / 8 = 2 bytes. Width 3 with 3 components of 8
  // bits gives 72 bits, which is 9 bytes.
  const uint64_t bits = uint64_t{width} * bitsPerComponent * components;
  const uint64_t bytes = (bits + 7) / 8;
  if (bytes > std::numeric_limits<uint32_t>::max()) RaiseError(context, err::kNotEnoughMemory);
  return static_cast<uint32_t>(bytes);
}

uint8_t* AllocatePixels(EngineContext* context, uint32_t rowBytes, uint32_t height) {
  const uint64_t size = uint64_t{rowBytes} * height;
  // An empty picture, with height or row length zero, gets no buffer, and pixels stays null.
  if (size == 0) return nullptr;
  if (size > std::numeric_limits<uint32_t>::max()) RaiseError(context, err::kNotEnoughMemory);
  return static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(size)));
}

}  // namespace

RasterImage* ImageNew(EngineContext* context, uint32_t width, uint32_t height,
                      uint32_t bitsPerComponent, uint32_t components) {
  // Computed before the struct is allocated, so a raise for an oversized row leaves nothing to
  // free.
  const uint32_t rowBytes = RowBytesOf(context, width, bitsPerComponent, components);
  auto* image = static_cast<RasterImage*>(EngineAlloc(context, sizeof(RasterImage)));
  *image = RasterImage{context, width, height, rowBytes, components, bitsPerComponent, nullptr};
  // If the pixel allocation raises, the second function frees the struct, so no half-built image
  // is left.
  EngineTry(
      context, [&] { image->pixels = AllocatePixels(context, rowBytes, height); },
      [&] { EngineFree(context, image); });
  return image;
}

void ImageFree(RasterImage* image) {
  // A null image is accepted and does nothing.
  if (!image) return;
  EngineFree(image->context, image->pixels);
  EngineFree(image->context, image);
}

void ImageResize(RasterImage* image, uint32_t width, uint32_t height, uint32_t bitsPerComponent,
                 uint32_t components) {
  EngineContext* context = image->context;
  const uint32_t rowBytes = RowBytesOf(context, width, bitsPerComponent, components);
  // The old buffer is freed and the sizes cleared first, so a raise from the new allocation leaves
  // zero sizes and a null pixel pointer.
  EngineFree(context, image->pixels);
  image->pixels = nullptr;
  *image = RasterImage{context, 0, 0, 0, image->components, image->bitsPerComponent, nullptr};
  image->pixels = AllocatePixels(context, rowBytes, height);
  *image = RasterImage{context, width, height, rowBytes, components, bitsPerComponent,
                       image->pixels};
}

uint32_t ImageGetWidth(const RasterImage* image) { return image->width; }
uint32_t ImageGetHeight(const RasterImage* image) { return image->height; }
uint32_t ImageGetComponents(const RasterImage* image) { return image->components; }
uint32_t ImageGetBitsPerComponent(const RasterImage* image) { return image->bitsPerComponent; }

uint8_t* ImageGetRow(RasterImage* image, uint32_t row) {
  // Rows 0 to height - 1 are valid. The offset is multiplied in size_t so that it does not wrap at
  // 32 bits.
  if (row >= image->height) RaiseError(image->context, err::kOutOfBound);
  return image->pixels + size_t{row} * image->rowBytes;
}

}  // namespace tavex
