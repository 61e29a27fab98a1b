// Decoding a JPEG into a raster image.
#include <algorithm>

#include "engine/content/importers/importers.h"
#include "engine/content/importers/library_guard.h"
#include "engine/content/jpeg/jpeg.h"

namespace tavex {
namespace {

uint32_t ComponentsOf(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
      return 1;
    case JCS_RGB:
      return 3;
    case JCS_CMYK:
      return 4;
    default:
      return 0;
  }
}

// Copies one decoded row into the image; Adobe's CMYK JPEGs store inverted
// samples, so CMYK is turned back (255 - sample).
void StoreRow(RasterImage* image, uint32_t row, const JSAMPLE* samples) {
  uint8_t* target = image->pixels + size_t{row} * image->rowBytes;
  if (image->components != 4) {
    std::copy(samples, samples + image->rowBytes, target);
    return;
  }
  for (uint32_t i = 0; i < image->rowBytes; ++i) target[i] = static_cast<uint8_t>(255 - samples[i]);
}

}  // namespace

// Nothing with a destructor may live in this frame: libjpeg's errors come
// back here through longjmp. What is made after setjmp is reached through
// volatile variables.
RasterImage* JpegLoadImage(EngineStream* stream) {
  JpegSession session;
  JpegSessionInit(session, stream);
  EngineContext* context = session.context;
  jpeg_decompress_struct decompressor{};
  decompressor.err = &session.errors;
  decompressor.client_data = &session;
  RasterImage* volatile image = nullptr;
  if (setjmp(session.jump)) {
    jpeg_destroy_decompress(&decompressor);
    ImageFree(image);
    RaiseError(context, JpegSessionError(session));
  }
  jpeg_create_decompress(&decompressor);
  JpegSetSource(&decompressor);
  jpeg_read_header(&decompressor, TRUE);
  if (!ImageSizeAllowed(decompressor.image_width, decompressor.image_height,
                        std::max(decompressor.num_components, 1))) {
    ERREXIT(&decompressor, JERR_IMAGE_TOO_BIG);
  }
  jpeg_start_decompress(&decompressor);
  const uint32_t components = ComponentsOf(decompressor.out_color_space);
  if (components == 0) {
    session.caught = err::kUnsupportedJpegColorSpace;
    ERREXIT(&decompressor, JERR_CONVERSION_NOTIMPL);
  }
  session.caught = CatchRaise(context, [&] {
    image = ImageNew(context, decompressor.output_width, decompressor.output_height, 8, components);
  });
  if (session.caught != 0) ERREXIT(&decompressor, JERR_OUT_OF_MEMORY);
  JSAMPARRAY buffer = (*decompressor.mem->alloc_sarray)(
      reinterpret_cast<j_common_ptr>(&decompressor), JPOOL_IMAGE,
      decompressor.output_width * decompressor.output_components, 1);
  while (decompressor.output_scanline < decompressor.output_height) {
    const uint32_t row = decompressor.output_scanline;
    jpeg_read_scanlines(&decompressor, buffer, 1);
    StoreRow(image, row, buffer[0]);
  }
  jpeg_finish_decompress(&decompressor);
  jpeg_destroy_decompress(&decompressor);
  return image;
}

}  // namespace tavex
