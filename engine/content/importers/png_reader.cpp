// Reading PNG files through libpng, with the engine's memory and streams.
#include <png.h>

#include <csetjmp>

#include "engine/content/importers/importers.h"
#include "engine/content/importers/library_guard.h"

namespace tavex {
namespace {

// libpng's error, memory and read callbacks reach this through their
// pointers; an engine code caught inside a callback is raised in place of
// 14 once libpng has returned.
struct PngSession {
  EngineContext* context;
  EngineStream* stream;
  ErrorCode caught;
};

PngSession& SessionOf(png_structp png) { return *static_cast<PngSession*>(png_get_error_ptr(png)); }

// Leaves libpng for the setjmp point of PngLoadImage.
[[noreturn]] void PngErrorCallback(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngWarningCallback(png_structp, png_const_charp) {}

// No single allocation of libpng's may exceed this: its largest honest
// ones are a row or an ancillary chunk, while a chunk header can claim 2 GB
// (which libpng would allocate and clear before finding the data missing).
constexpr png_alloc_size_t kPngLargestAllocation = png_alloc_size_t{1} << 24;

// A failed or refused allocation returns null, which libpng reports as its
// own error.
png_voidp PngAllocCallback(png_structp png, png_alloc_size_t size) {
  auto* session = static_cast<PngSession*>(png_get_mem_ptr(png));
  if (size > kPngLargestAllocation) return nullptr;
  void* memory = nullptr;
  const ErrorCode code =
      CatchRaise(session->context, [&] { memory = EngineAlloc(session->context, size); });
  if (code != 0) session->caught = code;
  return memory;
}

void PngFreeCallback(png_structp png, png_voidp memory) {
  auto* session = static_cast<PngSession*>(png_get_mem_ptr(png));
  EngineFree(session->context, memory);
}

// Fewer bytes than asked for is a damaged file.
void PngReadCallback(png_structp png, png_bytep data, png_size_t count) {
  PngSession& session = SessionOf(png);
  uint32_t got = 0;
  const ErrorCode code = CatchRaise(session.context, [&] {
    got = count > UINT32_MAX ? 0 : StreamRead(session.stream, data, static_cast<uint32_t>(count));
  });
  if (code != 0) session.caught = code;
  if (code != 0 || got != count) png_error(png, "short read");
}

// The largest width and height libpng is let to accept; the picture as a
// whole is capped by kMaxImageSamples once the header is read.
constexpr png_uint_32 kPngLargestSide = 1u << 20;

// Rows of gray or RGB samples each followed by alpha, shown over white into
// the image's rows.
void ComposeOverWhite(const uint8_t* source, uint8_t* target, uint32_t width,
                      uint32_t components) {
  for (uint32_t x = 0; x < width; ++x) {
    const uint8_t* pixel = source + size_t{x} * (components + 1);
    for (uint32_t c = 0; c < components; ++c) {
      target[size_t{x} * components + c] = RasterOverWhite(pixel[c], pixel[components]);
    }
  }
}

}  // namespace

// Nothing with a destructor may live in this frame: libpng's errors come
// back here through longjmp. What is made after setjmp is reached through
// volatile variables.
RasterImage* PngLoadImage(EngineStream* stream) {
  EngineContext* context = stream->context;
  PngSession session{context, stream, 0};
  // The installed library's own version: libpng refuses a structure made
  // for another one.
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &session, &PngErrorCallback,
                                             &PngWarningCallback, &session, &PngAllocCallback,
                                             &PngFreeCallback);
  if (!png) RaiseError(context, session.caught != 0 ? session.caught : err::kLoadPngFile);
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    RaiseError(context, err::kLoadPngFile);
  }
  RasterImage* volatile image = nullptr;
  png_bytepp volatile rows = nullptr;
  uint8_t* volatile withAlpha = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    EngineFree(context, rows);
    EngineFree(context, withAlpha);
    ImageFree(image);
    RaiseError(context, session.caught != 0 ? session.caught : err::kLoadPngFile);
  }
  png_set_user_limits(png, kPngLargestSide, kPngLargestSide);
  png_set_read_fn(png, &session, &PngReadCallback);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!ImageSizeAllowed(width, height, 3)) png_error(png, "picture too large");
  // 8-bit gray or RGB, each with its alpha when the picture has any
  // (palette transparency included), shown over white afterwards.
  png_set_strip_16(png);
  png_set_expand(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const uint32_t channels = png_get_channels(png, info);
  const uint32_t components = channels <= 2 ? 1 : 3;
  const bool alpha = channels == components + 1;
  // An interlaced picture is built up over several passes, so its rows
  // with alpha are all kept until the last one; otherwise one row serves.
  const uint32_t alphaRows = !alpha ? 0 : passes > 1 ? height : 1;
  if (alpha && passes > 1 && !ImageSizeAllowed(width, height, channels)) {
    png_error(png, "picture too large");
  }
  session.caught = CatchRaise(context, [&] {
    image = ImageNew(context, width, height, 8, components);
    rows = static_cast<png_bytepp>(EngineAlloc(context, sizeof(png_bytep) * size_t{height}));
    if (alpha) {
      withAlpha = static_cast<uint8_t*>(
          EngineAlloc(context, size_t{alphaRows} * width * channels));
    }
  });
  if (session.caught != 0) png_error(png, "no memory");
  const size_t sourceRowBytes = size_t{width} * channels;
  if ((channels != components && !alpha) || png_get_rowbytes(png, info) != sourceRowBytes) {
    png_error(png, "unexpected row layout");
  }
  if (!alpha) {
    for (uint32_t y = 0; y < height; ++y) rows[y] = image->pixels + size_t{y} * image->rowBytes;
    png_read_image(png, rows);
  } else if (alphaRows == height) {
    for (uint32_t y = 0; y < height; ++y) rows[y] = withAlpha + y * sourceRowBytes;
    png_read_image(png, rows);
    for (uint32_t y = 0; y < height; ++y) {
      ComposeOverWhite(rows[y], image->pixels + size_t{y} * image->rowBytes, width, components);
    }
  } else {
    for (uint32_t y = 0; y < height; ++y) {
      png_read_row(png, withAlpha, nullptr);
      ComposeOverWhite(withAlpha, image->pixels + size_t{y} * image->rowBytes, width, components);
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  EngineFree(context, rows);
  EngineFree(context, withAlpha);
  return image;
}

}  // namespace tavex
