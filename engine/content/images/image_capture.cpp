// Capturing a platform bitmap as a raster image, as the engine did through
// a DIB section and GetDIBits: 1-bit bitmaps stay 1-bit gray, all others
// become 8-bit RGB.
#include <algorithm>
#include <limits>

#include "engine/content/images/images.h"
#include "platform/bitmap/bitmap.h"

namespace tavex {
namespace {

// GetPixel's answer counts as black when the low 12 bits of 0x00BBGGRR are
// zero: red below 16 and green's low nibble zero, whatever the blue.
bool CountsAsBlack(uint32_t colorRef) { return (colorRef & 0xFFF) == 0; }

void CheckBitmap(EngineContext* context, const vantrel::Bitmap* bitmap) {
  if (!bitmap || !bitmap->bits || bitmap->width <= 0 || bitmap->height == 0 ||
      bitmap->height == std::numeric_limits<int32_t>::min()) {
    RaiseError(context, err::kInvalidBitmap);
  }
}

void CopyRows(RasterImage* image, const vantrel::Bitmap* bitmap, const uint8_t* section,
              uint64_t stride) {
  const bool bottomUp = bitmap->height > 0;
  for (uint32_t y = 0; y < image->height; ++y) {
    const uint32_t sourceRow = bottomUp ? image->height - 1 - y : y;
    const uint8_t* source = section + sourceRow * stride;
    uint8_t* target = image->pixels + size_t{y} * image->rowBytes;
    if (image->bitsPerComponent == 1) {
      std::copy(source, source + image->rowBytes, target);
      continue;
    }
    for (uint32_t x = 0; x < image->width; ++x) {
      target[3 * x] = source[3 * x + 2];
      target[3 * x + 1] = source[3 * x + 1];
      target[3 * x + 2] = source[3 * x];
    }
  }
}

// After this a 0 bit is black: the top-left pixel's bit is compared with
// what the bitmap shows there, and every row is complemented when they
// disagree.
void SetBlackToZero(RasterImage* image, const vantrel::Bitmap* bitmap) {
  const bool black = CountsAsBlack(vantrel::BitmapGetPixel(bitmap, 0, 0));
  const bool zeroBit = (image->pixels[0] & 0x80) == 0;
  if (black == zeroBit) return;
  const size_t size = size_t{image->rowBytes} * image->height;
  for (size_t i = 0; i < size; ++i) image->pixels[i] = static_cast<uint8_t>(~image->pixels[i]);
}

}  // namespace

RasterImage* ImageFromBitmapHandle(EngineContext* context, const vantrel::Bitmap* bitmap) {
  CheckBitmap(context, bitmap);
  const bool bilevel = bitmap->bitsPerPixel == 1;
  const uint16_t bitCount = bilevel ? 1 : 24;
  const auto width = static_cast<uint32_t>(bitmap->width);
  const uint32_t height = vantrel::BitmapAbsoluteHeight(bitmap);
  const uint64_t stride = vantrel::BitmapStride(width, bitCount);
  const uint64_t sectionSize = stride * height;
  if (sectionSize > std::numeric_limits<uint32_t>::max()) {
    RaiseError(context, err::kNotEnoughMemory);
  }
  auto* section = static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(sectionSize)));
  RasterImage* image = nullptr;
  EngineTry(
      context,
      [&] {
        if (!vantrel::BitmapGetBits(bitmap, bitCount, section)) {
          RaiseError(context, err::kWindowsGdiError);
        }
        image = ImageNew(context, width, height, bilevel ? 1 : 8, bilevel ? 1 : 3);
        CopyRows(image, bitmap, section, stride);
        if (bilevel) SetBlackToZero(image, bitmap);
      },
      [&] { EngineFree(context, section); });
  EngineFree(context, section);
  return image;
}

uint32_t DocAppendBitmapHandle(EngineDocument* document, const vantrel::Bitmap* bitmap) {
  EngineContext* context = document->context;
  RasterImage* image = ImageFromBitmapHandle(context, bitmap);
  uint32_t index = 0;
  EngineFinally(
      context,
      [&] {
        ImageCompression compression;
        if (image->bitsPerComponent == 1) {
          compression = document->monoImagesJbig2 ? kImageJbig2 : kImageCcittG4;
        } else {
          compression = document->colorImagesDct ? kImageDct : kImageFlate;
        }
        index = DocAppendImage(image, document, compression);
      },
      [&] { ImageFree(image); });
  return index;
}

}  // namespace tavex
