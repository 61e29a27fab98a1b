// Reading TIFF files through libtiff over an engine stream.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <limits>

#include "engine/content/importers/importers.h"
#include "engine/content/importers/library_guard.h"
#include "engine/core/base/owned.h"

namespace tavex {
namespace {

// libtiff's buffers (strips, tiles, directories) are capped like the
// pictures: a damaged header cannot make it allocate gigabytes.
constexpr tmsize_t kTiffLargestAllocation = static_cast<tmsize_t>(kMaxImageSamples);

struct TiffSession {
  EngineContext* context;
  EngineStream* stream;
};

TiffSession& SessionOf(thandle_t handle) { return *static_cast<TiffSession*>(handle); }

// The procedures report failures as libtiff expects (-1 or 0): an engine
// raise inside them never reaches libtiff.
// Moves up to count bytes with StreamRead or StreamWrite; -1 on a raise.
template <class Transfer>
tmsize_t TiffTransfer(thandle_t handle, void* buffer, tmsize_t count, Transfer transfer) {
  TiffSession& session = SessionOf(handle);
  if (count < 0) return -1;
  const auto asked = static_cast<uint32_t>(
      std::min<tmsize_t>(count, std::numeric_limits<uint32_t>::max()));
  uint32_t moved = 0;
  if (CatchRaise(session.context, [&] { moved = transfer(session.stream, buffer, asked); })) {
    return -1;
  }
  return moved;
}

tmsize_t TiffReadProc(thandle_t handle, void* buffer, tmsize_t count) {
  return TiffTransfer(handle, buffer, count, [](EngineStream* stream, void* data, uint32_t size) {
    return StreamRead(stream, data, size);
  });
}

tmsize_t TiffWriteProc(thandle_t handle, void* buffer, tmsize_t count) {
  return TiffTransfer(handle, buffer, count, [](EngineStream* stream, void* data, uint32_t size) {
    return StreamWrite(stream, data, size);
  });
}

// Offsets are 64-bit; an engine stream ends below 4 GB, so a position
// beyond that (or before the start) is a failed seek.
toff_t TiffSeekProc(thandle_t handle, toff_t offset, int whence) {
  constexpr auto kFailed = static_cast<toff_t>(-1);
  TiffSession& session = SessionOf(handle);
  if (offset == kFailed) return kFailed;
  int64_t base = 0;
  const ErrorCode code = CatchRaise(session.context, [&] {
    if (whence == SEEK_CUR) base = StreamTell(session.stream);
    if (whence == SEEK_END) base = StreamGetSize(session.stream);
  });
  if (code != 0) return kFailed;
  const int64_t target = base + static_cast<int64_t>(offset);
  if (target < 0 || target > std::numeric_limits<uint32_t>::max()) return kFailed;
  if (CatchRaise(session.context,
                 [&] { StreamSeek(session.stream, static_cast<uint32_t>(target)); })) {
    return kFailed;
  }
  return static_cast<toff_t>(target);
}

toff_t TiffSizeProc(thandle_t handle) {
  TiffSession& session = SessionOf(handle);
  uint32_t size = 0;
  CatchRaise(session.context, [&] { size = StreamGetSize(session.stream); });
  return size;
}

// The caller closes the stream; nothing is mapped.
int TiffCloseProc(thandle_t) { return 0; }
int TiffMapProc(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages are never shown.
int TiffDiscardMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// An open TIFF, closed on every path.
struct TiffHandle {
  TiffSession session;
  TIFF* tiff = nullptr;
  ~TiffHandle() {
    if (tiff) TIFFClose(tiff);
  }
};

void TiffOpen(TiffHandle& handle, EngineContext* context, EngineStream* stream) {
  handle.session = TiffSession{context, stream};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) RaiseError(context, err::kNotEnoughMemory);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kTiffLargestAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffDiscardMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffDiscardMessage, nullptr);
  handle.tiff = TIFFClientOpenExt("PDFStream", "r", &handle.session, &TiffReadProc,
                                  &TiffWriteProc, &TiffSeekProc, &TiffCloseProc, &TiffSizeProc,
                                  &TiffMapProc, &TiffUnmapProc, options);
  TIFFOpenOptionsFree(options);
  if (!handle.tiff) RaiseError(context, err::kLoadTiffFile);
}

uint32_t DirectoryCount(TIFF* tiff) { return TIFFNumberOfDirectories(tiff) & 0xFFFF; }

struct TiffShape {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bits = 1;
  uint16_t samples = 1;
  bool complement = false;
};

// Only what a raster image holds: 1 bit x 1 sample, or 8 bits x 1, 3 or 4
// samples, in strips with the samples of a pixel together. Tiled, planar
// and subsampled pictures would read as garbage through scanlines.
TiffShape ReadShape(EngineContext* context, TIFF* tiff) {
  TiffShape shape;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &shape.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &shape.height);
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &shape.bits);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &shape.samples);
  const bool bilevel = shape.bits == 1 && shape.samples == 1;
  const bool bytes = shape.bits == 8 && (shape.samples == 1 || shape.samples == 3 ||
                                         shape.samples == 4);
  if (!bilevel && !bytes) RaiseError(context, err::kLoadTiffFile);
  if (!ImageSizeAllowed(shape.width, shape.height, shape.samples)) {
    RaiseError(context, err::kLoadTiffFile);
  }
  uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &planar);
  if (TIFFIsTiled(tiff) || (planar != PLANARCONFIG_CONTIG && shape.samples > 1)) {
    RaiseError(context, err::kLoadTiffFile);
  }
  uint16_t photometric = 0xFFFF;
  const bool hasPhotometric = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
  if (hasPhotometric && photometric == PHOTOMETRIC_YCBCR) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_JPEG) RaiseError(context, err::kLoadTiffFile);
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  // WhiteIsZero, or no word on it: the 1 bits are black, so they flip.
  shape.complement = bilevel && (!hasPhotometric || photometric == PHOTOMETRIC_MINISWHITE);
  return shape;
}

void ReadRows(EngineContext* context, TIFF* tiff, RasterImage* image, bool complement) {
  const tmsize_t lineSize = TIFFScanlineSize(tiff);
  if (lineSize < static_cast<tmsize_t>(image->rowBytes)) RaiseError(context, err::kLoadTiffFile);
  Owned<uint8_t> line{context,
                      static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(lineSize)))};
  for (uint32_t y = 0; y < image->height; ++y) {
    if (TIFFReadScanline(tiff, line.get(), y, 0) < 0) RaiseError(context, err::kLoadTiffFile);
    uint8_t* row = image->pixels + size_t{y} * image->rowBytes;
    if (!complement) {
      std::memcpy(row, line.get(), image->rowBytes);
      continue;
    }
    for (uint32_t i = 0; i < image->rowBytes; ++i) row[i] = static_cast<uint8_t>(~line.get()[i]);
  }
}

}  // namespace

RasterImage* TiffLoadImage(EngineStream* stream, uint32_t page) {
  EngineContext* context = stream->context;
  TiffHandle handle;
  TiffOpen(handle, context, stream);
  if (page >= DirectoryCount(handle.tiff)) RaiseError(context, err::kOutOfBound);
  if (!TIFFSetDirectory(handle.tiff, static_cast<tdir_t>(page))) {
    RaiseError(context, err::kLoadTiffFile);
  }
  const TiffShape shape = ReadShape(context, handle.tiff);
  RasterImage* image = ImageNew(context, shape.width, shape.height, shape.bits, shape.samples);
  EngineTry(
      context, [&] { ReadRows(context, handle.tiff, image, shape.complement); },
      [&] { ImageFree(image); });
  return image;
}

uint32_t TiffCountImages(EngineContext* context, EngineStream* stream) {
  TiffHandle handle;
  TiffOpen(handle, context, stream);
  return DirectoryCount(handle.tiff);
}

}  // namespace tavex
