// The images page: generated pictures in each compression, a stencil mask
// and a masked picture; then one page per --image FILE, the picture fitted
// to the page.
#include <algorithm>
#include <cmath>

#include "bench/engine_sample/sample.h"
#include "engine/content/canvas/canvas.h"
#include "engine/content/canvas/page_canvas.h"
#include "engine/content/images/images.h"
#include "engine/core/document/page_list.h"

namespace sample {
namespace {

using namespace tavex;

// A4 in points, drawn at 72 dpi so canvas units are points.
constexpr double kPageWidth = 595;
constexpr double kPageHeight = 842;
constexpr uint32_t kResolution = 72;

// A 160 x 120 image of 8 bits per component. The first channel ramps with x (the last column is
// 253). With three or more channels, the second ramps with y and the third follows a sine of x +
// 2y. A fourth channel is always 0.
RasterImage* Gradient(EngineContext* context, uint32_t components) {
  RasterImage* image = ImageNew(context, 160, 120, 8, components);
  for (uint32_t y = 0; y < image->height; ++y) {
    uint8_t* row = ImageGetRow(image, y);
    for (uint32_t x = 0; x < image->width; ++x) {
      const double wave = 0.5 + 0.5 * std::sin((x + 2.0 * y) / 12.0);
      uint8_t* pixel = row + x * components;
      pixel[0] = static_cast<uint8_t>(x * 255 / image->width);
      if (components >= 3) {
        pixel[1] = static_cast<uint8_t>(y * 255 / image->height);
        pixel[2] = static_cast<uint8_t>(255 * wave);
      }
      if (components == 4) pixel[3] = 0;
    }
  }
  return image;
}

// Black rings on white, 1 bit per pixel (0 is black).
RasterImage* Rings(EngineContext* context) {
  RasterImage* image = ImageNew(context, 160, 120, 1, 1);
  for (uint32_t y = 0; y < image->height; ++y) {
    uint8_t* row = ImageGetRow(image, y);
    // Filling all rowBytes bytes makes the row white, padding bytes included, before the black
    // pixels are cleared.
    std::fill(row, row + image->rowBytes, 0xFF);
    for (uint32_t x = 0; x < image->width; ++x) {
      const double distance = std::hypot(x - 80.0, y - 60.0);
      // Pixels are packed most significant bit first. For example, x 10 clears mask 0x20 in byte
      // 1. Rings change every 8 pixels of distance from the centre, 80, 60: a distance of 0 to
      // 7.99 is black and 8 to 15.99 is white.
      if (static_cast<int>(distance / 8) % 2 == 0) row[x / 8] &= ~(0x80 >> (x % 8));
    }
  }
  return image;
}

// Every raster image is appended before any is freed. The page then refers to them only by the
// returned indices.
void ShowGenerated(EngineDocument* document) {
  EngineContext* context = document->context;
  RasterImage* rgb = Gradient(context, 3);
  RasterImage* gray = Gradient(context, 1);
  RasterImage* cmyk = Gradient(context, 4);
  RasterImage* rings = Rings(context);
  // Six entries: rgb in two compressions, then grey, then cmyk, then rings as CCITT G4, and
  // finally rings again as a mask at indices[5], which the masked picture uses.
  const uint32_t indices[] = {
      DocAppendImage(rgb, document, kImageDct),      DocAppendImage(rgb, document, kImageFlate),
      DocAppendImage(gray, document, kImageDct),     DocAppendImage(cmyk, document, kImageFlate),
      DocAppendImage(rings, document, kImageCcittG4), DocAppendImageMask(rings, document, kImageFlate),
  };
  const uint32_t masked = DocAppendImageWithMask(rgb, document, kImageFlate, indices[5]);
  ImageFree(rgb);
  ImageFree(gray);
  ImageFree(cmyk);
  ImageFree(rings);

  const uint32_t page = DocAppendPage(document, kPageWidth, kPageHeight);
  PageCanvas* canvas = PageOpenCanvas(document, page, kResolution);
  // Two columns of 160 x 120 pictures shown at 1.5 times their size.
  for (uint32_t i = 0; i < std::size(indices); ++i) {
    // Entry i goes to column i % 2 and row i / 2, at x 40 or 310 and y 40, 240 or 440. For
    // example, i = 5 sits at 310, 440.
    CanvasShowImage(canvas, indices[i], 40 + (i % 2) * 270, 40 + (i / 2) * 200, 240, 180, 0);
  }
  CanvasShowImage(canvas, masked, 40, 640, 240, 180, 0);
  // The first entry, the rgb picture in DCT, is drawn once more at 200 x 150, with 15 as the last
  // argument where every other call passes 0.
  CanvasShowImage(canvas, indices[0], 330, 660, 200, 150, 15);
  CanvasClose(canvas, 1);
}

// One page per file: the picture as large as fits inside 36-point margins.
void ShowFile(EngineDocument* document, const std::string& path) {
  EngineContext* context = document->context;
  RasterImage* image = ImageLoadFile(context, path.c_str(), 0);
  uint32_t index = 0;
  // The loaded image is freed by the closing step once the append has run, whether it succeeded or
  // failed.
  EngineFinally(
      context,
      [&] {
        // One-bit images are stored as CCITT G4 and all others as Flate.
        const ImageCompression compression =
            image->bitsPerComponent == 1 ? kImageCcittG4 : kImageFlate;
        index = DocAppendImage(image, document, compression);
      },
      [&] { ImageFree(image); });
  const ImageListEntry* entry = DocGetImage(document, index);
  // The size is read back from the stored image object's Width and Height entries, not from the
  // raster.
  const double width = CosGetInteger(CosDictGet(entry->xobject, AtomFromString(context, "Width")));
  const double height =
      CosGetInteger(CosDictGet(entry->xobject, AtomFromString(context, "Height")));
  // Fits inside 36-point margins on all sides and may enlarge the picture as well as shrink it.
  // For example, a 1000 x 500 picture gets min(523/1000, 770/500) = 0.523 and is drawn 523 x
  // 261.5.
  const double scale = std::min((kPageWidth - 72) / width, (kPageHeight - 72) / height);
  const uint32_t page = DocAppendPage(document, kPageWidth, kPageHeight);
  PageCanvas* canvas = PageOpenCanvas(document, page, kResolution);
  CanvasShowImage(canvas, index, 36, 36, width * scale, height * scale, 0);
  CanvasClose(canvas, 1);
}

// The generated page always comes first. After it comes one page per --image value, in the order
// given.
void MakeImagesPages(EngineDocument* document, const SampleOptions& options) {
  ShowGenerated(document);
  const auto files = options.find("image");
  if (files == options.end()) return;
  for (const std::string& path : files->second) ShowFile(document, path);
}

// Order 30 puts these pages before metafiles (60) and form fields (70). Its only option is the
// repeatable "image".
const SamplePageRegistration kRegistration({30, "images", {"image"}, {}, &MakeImagesPages});

}  // namespace
}  // namespace sample
