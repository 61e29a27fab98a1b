// Encoding a raster image as JPEG.
#include "engine/content/jpeg/jpeg.h"

namespace tavex {
namespace {

// Picks libjpeg's input colour space from the sample count: 1, 3 and 4 components map to gray, RGB
// and CMYK, and any other count to JCS_UNKNOWN.
J_COLOR_SPACE ColorSpaceOf(uint32_t components) {
  switch (components) {
    case 1:
      return JCS_GRAYSCALE;
    case 3:
      return JCS_RGB;
    case 4:
      return JCS_CMYK;
    default:
      return JCS_UNKNOWN;
  }
}

}  // namespace

// Nothing with a destructor may live in this frame: libjpeg's errors come
// back here through longjmp.
void JpegEncodeImage(const RasterImage* image, EngineStream* stream, int32_t quality) {
  JpegSession session;
  JpegSessionInit(session, stream);
  jpeg_compress_struct compressor{};
  compressor.err = &session.errors;
  compressor.client_data = &session;
  // JpegErrorExit jumps back here with 1. The object is then destroyed and the engine code a
  // callback caught, or 17, is raised.
  if (setjmp(session.jump)) {
    jpeg_destroy_compress(&compressor);
    RaiseError(session.context, JpegSessionError(session));
  }
  jpeg_create_compress(&compressor);
  JpegSetDestination(&compressor);
  compressor.image_width = image->width;
  compressor.image_height = image->height;
  compressor.input_components = static_cast<int>(image->components);
  compressor.in_color_space = ColorSpaceOf(image->components);
  // Must come after in_color_space is set, since jpeg_set_defaults chooses the file's colour space
  // from it.
  jpeg_set_defaults(&compressor);
  jpeg_set_quality(&compressor, quality, FALSE);
  jpeg_start_compress(&compressor, TRUE);
  while (compressor.next_scanline < compressor.image_height) {
    // The offset is computed in size_t so that a late row times rowBytes does not wrap at 32 bits.
    JSAMPROW row = image->pixels + size_t{compressor.next_scanline} * image->rowBytes;
    jpeg_write_scanlines(&compressor, &row, 1);
  }
  jpeg_finish_compress(&compressor);
  jpeg_destroy_compress(&compressor);
}

}  // namespace tavex
