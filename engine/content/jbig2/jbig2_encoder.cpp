// The JBIG2 encoder's driver: a working copy of the picture is cut into
// components, which become symbols and placed instances; the segment writer
// then codes them.
#include <cstring>

#include "engine/content/jbig2/jbig2.h"
#include "engine/content/jbig2/jbig2_encoder.h"

namespace tavex {

Jbig2Encoder* Jbig2EncoderNew(EngineContext* context) {
  auto* encoder = static_cast<Jbig2Encoder*>(EngineAlloc(context, sizeof(Jbig2Encoder)));
  std::memset(encoder, 0, sizeof(Jbig2Encoder));
  encoder->context = context;
  return encoder;
}

void Jbig2EncoderFree(Jbig2Encoder* encoder) {
  if (!encoder) return;
  EngineContext* context = encoder->context;
  for (uint32_t i = 0; i < encoder->symbolCount; ++i) {
    Jbig2BitmapFree(context, encoder->symbols[i].bitmap);
  }
  EngineFree(context, encoder->symbols);
  EngineFree(context, encoder->instances);
  EngineFree(context, encoder->keySlots);
  EngineFree(context, encoder);
}

void Jbig2AnalysePage(Jbig2Encoder* encoder, Jbig2Bitmap* page) {
  encoder->pageWidth = page->width;
  encoder->pageHeight = page->height;
  // Every black pixel before the one found is already white (cut out with
  // its component), so the search goes on from there.
  uint32_t x = 0, y = 0;
  while (Jbig2FindNextPixel(page, x, y)) {
    const Jbig2Box box = Jbig2TraceComponent(page, x, y);
    Jbig2AddComponent(encoder, page, box);
  }
  Jbig2OrderSymbolsByWidth(encoder);
}

Jbig2Bitmap* Jbig2PageFromRows(EngineContext* context, uint32_t width, uint32_t height,
                               uint32_t rowBytes, const uint8_t* rows) {
  Jbig2Bitmap* page = Jbig2BitmapNew(context, width, height);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = Jbig2BitmapRow(page, y);
    std::memcpy(row, rows + size_t{y} * rowBytes, page->rowBytes);
    // Bits past the width read as white from here on.
    if (width % 8 != 0) row[page->rowBytes - 1] |= static_cast<uint8_t>(0xFFu >> (width % 8));
  }
  return page;
}

void Jbig2EncodeBits(EngineStream* output, uint32_t width, uint32_t height, uint32_t rowBytes,
                     const uint8_t* rows) {
  EngineContext* context = output->context;
  if (width == 0 || height == 0) return;
  Jbig2Bitmap* page = Jbig2PageFromRows(context, width, height, rowBytes, rows);
  Jbig2Encoder* encoder = nullptr;
  EngineFinally(
      context,
      [&] {
        encoder = Jbig2EncoderNew(context);
        Jbig2AnalysePage(encoder, page);
        Jbig2WriteSegments(encoder, output);
      },
      [&] {
        Jbig2EncoderFree(encoder);
        Jbig2BitmapFree(context, page);
      });
}

void Jbig2EncodeImage(const RasterImage* image, EngineStream* output) {
  Jbig2EncodeBits(output, image->width, image->height, image->rowBytes, image->pixels);
}

}  // namespace tavex
