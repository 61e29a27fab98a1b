// The document's image objects: raster images (raster/raster_image.h) made
// into image XObjects, captured from platform bitmaps or loaded from image
// files, and the document's image list, whose indices the canvas draws with.
#pragma once

#include <cstdint>

#include "engine/content/raster/raster_image.h"
#include "engine/core/base/context.h"
#include "engine/core/base/stream.h"
#include "engine/core/document/document.h"
#include "engine/core/objects/cos.h"

namespace vantrel {
struct Bitmap;
}

namespace tavex {

// How an image object's data is compressed. JBIG2 and CCITT take only
// 1-component 1-bit images; DCT refuses exactly those.
enum ImageCompression : int32_t {
  kImageFlate = 0,
  kImageDct = 1,
  kImageJbig2 = 2,
  kImageCcittG4 = 3,
};

// One image object of the document; its position in the document's image
// list is the image index every append returns and the canvas draws with.
struct ImageListEntry {
  CosObject* xobject;  // the indirect image stream
  uint8_t maskFlag;    // 1 for a stencil mask
};

// Captures a platform bitmap: 1-bit bitmaps as 1-bit gray with 0 bits
// black, every other depth as 8-bit RGB. A missing bitmap or one of width or
// height 0 raises 12.
RasterImage* ImageFromBitmapHandle(EngineContext* context, const vantrel::Bitmap* bitmap);

// Decoding by the data's first byte: BMP, TIFF (the page index picks the
// directory), PNG or JPEG; anything else raises 19.
RasterImage* ImageLoadStream(EngineContext* context, EngineStream* stream, uint32_t tiffPage);
RasterImage* ImageLoadMemory(EngineContext* context, const void* buffer, uint32_t length,
                             uint32_t tiffPage);
RasterImage* ImageLoadFile(EngineContext* context, const char* path, uint32_t tiffPage);
uint32_t TiffCountImagesMemory(EngineContext* context, const void* buffer, uint32_t length);
uint32_t TiffCountImagesFile(EngineContext* context, const char* path);

// A new indirect image stream of the document, not listed. A compression
// outside 0..3 raises 0x10023.
CosObject* ImageMakeXObject(EngineDocument* document, const RasterImage* image,
                            ImageCompression compression);

// The appenders return the new image index; the caller's image stays the
// caller's. A failed append leaves the image list as it was.
uint32_t DocAppendImage(const RasterImage* image, EngineDocument* document,
                        ImageCompression compression);
uint32_t DocAppendImageMask(const RasterImage* image, EngineDocument* document,
                            ImageCompression compression);
uint32_t DocAppendImageWithMask(const RasterImage* image, EngineDocument* document,
                                ImageCompression compression, uint32_t maskIndex);
// With the document's default compression: JBIG2 or CCITT for 1-bit
// captures (the mono flag), DCT or Flate for colour (the colour flag).
uint32_t DocAppendBitmapHandle(EngineDocument* document, const vantrel::Bitmap* bitmap);
uint32_t DocAppendImageStream(EngineDocument* document, EngineStream* stream, uint32_t tiffPage,
                              ImageCompression compression);
uint32_t DocAppendImageFile(EngineDocument* document, const char* path, uint32_t tiffPage,
                            ImageCompression compression);
uint32_t DocAppendImageMemory(EngineDocument* document, const void* buffer, uint32_t length,
                              uint32_t tiffPage, ImageCompression compression);

// The document's image list: the count (0 before the first append) and the
// entry at an index, which raises 7 when the index is not below the count.
uint32_t DocGetImageCount(const EngineDocument* document);
ImageListEntry* DocGetImage(EngineDocument* document, uint32_t index);

}  // namespace tavex
