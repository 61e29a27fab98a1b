// Encoding image objects: DCT and Flate of a 2000 x 2000 colour picture, and
// CCITT Group 4 of a 5000 x 7000 bilevel page (a scanned-letter size at
// 600 dpi), each counted per second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/content/ccitt/ccitt.h"
#include "engine/content/images/images.h"
#include "engine/content/jpeg/jpeg.h"
#include "engine/core/base/context.h"
#include "engine/core/base/owned.h"
#include "engine/core/document/document.h"

namespace {

using namespace tavex;

// A photograph-like picture: smooth gradients with some texture.
RasterImage* ColourPicture(EngineContext* context) {
  // Eight bits in each of three channels. Red ramps with x and green with y (x = 1000 gives 1000 *
  // 255 / 2000 = 127). Blue follows a sine of (x + y) / 40.
  RasterImage* image = ImageNew(context, 2000, 2000, 8, 3);
  for (uint32_t y = 0; y < image->height; ++y) {
    uint8_t* row = ImageGetRow(image, y);
    for (uint32_t x = 0; x < image->width; ++x) {
      row[3 * x] = static_cast<uint8_t>(x * 255 / 2000);
      row[3 * x + 1] = static_cast<uint8_t>(y * 255 / 2000);
      // 128 + 100 * sin stays within 28 to 228, so the cast never wraps.
      row[3 * x + 2] = static_cast<uint8_t>(128 + 100 * std::sin((x + y) / 40.0));
    }
  }
  return image;
}

// A text-like page: short black strokes on lines, white margins.
RasterImage* BilevelPage(EngineContext* context) {
  RasterImage* image = ImageNew(context, 5000, 7000, 1, 1);
  // The generator is seeded with a fixed value, so every run draws the same page.
  uint32_t state = 12345;
  for (uint32_t y = 0; y < image->height; ++y) {
    uint8_t* row = ImageGetRow(image, y);
    // Text lines lie between rows 400 and 6600, in the even 30-row bands, leaving out the first 7
    // rows of each band. For example, y = 427 gives band 14 (even) and offset 7, so it is a text
    // line.
    const bool textLine = y > 400 && y < 6600 && (y / 30) % 2 == 0 && y % 30 > 6;
    for (uint32_t i = 0; i < image->rowBytes; ++i) {
      state = state * 1103515245 + 12345;
      // Bytes 0 to 50 and the last 50 bytes of each row stay all ones, forming the margins.
      const bool inColumn = i > 50 && i < image->rowBytes - 50;
      // The top four bits of the state run from 0 to 15, so about 5 bytes in 16 on a text line
      // take a pattern from state bits 16 to 23.
      row[i] = textLine && inColumn && (state >> 28) < 5 ? static_cast<uint8_t>(state >> 16)
                                                         : 0xFF;
    }
  }
  return image;
}

// The picture is built once, outside the timed loop. Each iteration encodes into a fresh memory
// stream, which Owned releases at the end of that iteration.
void BM_DctEncode(benchmark::State& state) {
  EngineContext* context = CreateEngineContext();
  RasterImage* image = ColourPicture(context);
  for (auto _ : state) {
    Owned<EngineStream> output{StreamNewMemory(context, 0)};
    JpegEncodeImage(image, output.get(), 65);
    // Using the output size keeps the encode from being optimised away.
    benchmark::DoNotOptimize(StreamGetSize(output.get()));
  }
  // The image is freed before its context is destroyed.
  ImageFree(image);
  DestroyEngineContext(context);
}
BENCHMARK(BM_DctEncode)->Unit(benchmark::kMillisecond);

// Each iteration makes a new document and appends the image with Flate, so the time also covers
// DocNew and DocFree.
void BM_FlateImageObject(benchmark::State& state) {
  EngineContext* context = CreateEngineContext();
  RasterImage* image = ColourPicture(context);
  for (auto _ : state) {
    EngineDocument* document = DocNew(context);
    benchmark::DoNotOptimize(DocAppendImage(image, document, kImageFlate));
    DocFree(document);
  }
  ImageFree(image);
  DestroyEngineContext(context);
}
BENCHMARK(BM_FlateImageObject)->Unit(benchmark::kMillisecond);

void BM_CcittEncode(benchmark::State& state) {
  EngineContext* context = CreateEngineContext();
  RasterImage* image = BilevelPage(context);
  for (auto _ : state) {
    Owned<EngineStream> output{StreamNewMemory(context, 0)};
    CcittG4EncodeImage(image, output.get());
    benchmark::DoNotOptimize(StreamGetSize(output.get()));
  }
  ImageFree(image);
  DestroyEngineContext(context);
}
BENCHMARK(BM_CcittEncode)->Unit(benchmark::kMillisecond);

}  // namespace
