// Loading pictures by the first byte of their data, and appending them to a
// document.
#include "engine/content/images/images.h"
#include "engine/content/importers/importers.h"
#include "engine/content/jpeg/jpeg.h"

namespace tavex {
namespace {

// Runs work on a stream the call opened, closing it on both paths.
template <class Work>
auto WithStream(EngineContext* context, EngineStream* stream, Work&& work) {
  // The result starts value-initialized. The second callback closes the stream whether the work
  // returns or raises, so the stream passed in must belong to this call alone.
  decltype(work(stream)) result{};
  EngineFinally(
      context, [&] { result = work(stream); }, [&] { StreamClose(stream); });
  return result;
}

}  // namespace

// The end-of-stream value taken as a byte is 0xFF, so empty data reaches
// the JPEG reader and fails there.
RasterImage* ImageLoadStream(EngineContext* context, EngineStream* stream, uint32_t tiffPage) {
  // The byte is only looked at, not taken: the BMP reader starts at the current position and
  // checks its two signature bytes itself.
  const auto first = static_cast<uint8_t>(StreamPeek(stream));
  switch (first) {
    case 'B':
      return BmpLoadImage(stream);
    // 'I' and 'M' start the two TIFF byte-order marks. Only the first byte is tested, so a file
    // starting with 'M' that is not TIFF fails inside the TIFF reader.
    case 'I':
    case 'M':
      return TiffLoadImage(stream, tiffPage);
    case 0x89:
      return PngLoadImage(stream);
    case 0xFF:
      return JpegLoadImage(stream);
    default:
      RaiseError(context, err::kNotSupportedImageFormat);
  }
}

RasterImage* ImageLoadMemory(EngineContext* context, const void* buffer, uint32_t length,
                             uint32_t tiffPage) {
  // The stream is opened before WithStream runs, so a failed open leaves nothing to close.
  return WithStream(context, StreamOpenBuffer(context, buffer, length),
                    [&](EngineStream* stream) { return ImageLoadStream(context, stream, tiffPage); });
}

RasterImage* ImageLoadFile(EngineContext* context, const char* path, uint32_t tiffPage) {
  return WithStream(context, StreamOpenFile(context, path, 0),
                    [&](EngineStream* stream) { return ImageLoadStream(context, stream, tiffPage); });
}

uint32_t TiffCountImagesMemory(EngineContext* context, const void* buffer, uint32_t length) {
  return WithStream(context, StreamOpenBuffer(context, buffer, length),
                    [&](EngineStream* stream) { return TiffCountImages(context, stream); });
}

uint32_t TiffCountImagesFile(EngineContext* context, const char* path) {
  return WithStream(context, StreamOpenFile(context, path, 0),
                    [&](EngineStream* stream) { return TiffCountImages(context, stream); });
}

uint32_t DocAppendImageStream(EngineDocument* document, EngineStream* stream, uint32_t tiffPage,
                              ImageCompression compression) {
  EngineContext* context = document->context;
  // The image is loaded before the guarded block, so a failed load has nothing to free. After that
  // it is freed on both paths, since the XObject's stream holds its own encoded data.
  RasterImage* image = ImageLoadStream(context, stream, tiffPage);
  uint32_t index = 0;
  EngineFinally(
      context, [&] { index = DocAppendImage(image, document, compression); },
      [&] { ImageFree(image); });
  return index;
}

uint32_t DocAppendImageFile(EngineDocument* document, const char* path, uint32_t tiffPage,
                            ImageCompression compression) {
  // Two cleanups nest here: DocAppendImageStream frees the decoded image, then WithStream closes
  // the file.
  return WithStream(document->context, StreamOpenFile(document->context, path, 0),
                    [&](EngineStream* stream) {
                      return DocAppendImageStream(document, stream, tiffPage, compression);
                    });
}

uint32_t DocAppendImageMemory(EngineDocument* document, const void* buffer, uint32_t length,
                              uint32_t tiffPage, ImageCompression compression) {
  return WithStream(document->context, StreamOpenBuffer(document->context, buffer, length),
                    [&](EngineStream* stream) {
                      return DocAppendImageStream(document, stream, tiffPage, compression);
                    });
}

}  // namespace tavex
