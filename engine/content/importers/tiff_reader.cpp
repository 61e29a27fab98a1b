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

// How the samples of a scanline become the image's pixels.
enum class TiffLayout : uint8_t {
  kAsStored,    // 1-bit bilevel, or 8-bit gray, RGB or CMYK: copied
  kComplement,  // 1-bit with 1 bits black: every byte flipped
  kPalette,     // 1, 2, 4 or 8-bit indices: looked up in the colour map into RGB
  kExtraSample,  // gray or RGB followed by one more sample: alpha shown
                 // over white, or dropped when it is not alpha
};

struct TiffShape {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bits = 1;
  uint16_t samples = 1;
  TiffLayout layout = TiffLayout::kAsStored;
  uint16_t extraKind = EXTRASAMPLE_UNSPECIFIED;  // what the extra sample holds
  uint32_t components = 1;                        // of the image made
  uint32_t imageBits = 1;
};

// The colour map as 8-bit R G B triples. TIFF stores 16-bit values; a map
// whose values all lie below 256 was written 8-bit by mistake and is taken
// as it stands (as libtiff's own RGBA reader does).
struct TiffPalette {
  uint8_t rgb[256][3];
};

void ReadPalette(EngineContext* context, TIFF* tiff, uint16_t bits, TiffPalette& palette) {
  uint16_t* red = nullptr;
  uint16_t* green = nullptr;
  uint16_t* blue = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) {
    RaiseError(context, err::kLoadTiffFile);
  }
  const uint32_t count = 1u << bits;
  bool sixteenBit = false;
  for (uint32_t i = 0; i < count; ++i) sixteenBit |= (red[i] | green[i] | blue[i]) > 255;
  const int shift = sixteenBit ? 8 : 0;
  for (uint32_t i = 0; i < count; ++i) {
    palette.rgb[i][0] = static_cast<uint8_t>(red[i] >> shift);
    palette.rgb[i][1] = static_cast<uint8_t>(green[i] >> shift);
    palette.rgb[i][2] = static_cast<uint8_t>(blue[i] >> shift);
  }
}

// What the one sample past the colour ones holds: associated
// (premultiplied) alpha, unassociated alpha, or something else.
uint16_t ExtraSampleKind(TIFF* tiff) {
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count != 1 || !kinds) {
    return EXTRASAMPLE_UNSPECIFIED;
  }
  return kinds[0];
}

// What a raster image can hold from a TIFF: bilevel pictures, 8-bit gray,
// RGB and CMYK, palettes of up to 8 bits (expanded to RGB) and gray or RGB
// with an alpha sample (shown over white), in strips with the samples of a
// pixel together. Tiles, separate planes and samples wider than 8 bits are
// refused with their own codes; subsampled pictures would read as garbage
// through scanlines and are refused as well.
TiffShape ReadShape(EngineContext* context, TIFF* tiff) {
  TiffShape shape;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &shape.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &shape.height);
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &shape.bits);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &shape.samples);
  if (shape.bits > 8) RaiseError(context, err::kTiffSampleSize);
  if (TIFFIsTiled(tiff)) RaiseError(context, err::kTiffTiled);
  uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &planar);
  if (planar != PLANARCONFIG_CONTIG && shape.samples > 1) {
    RaiseError(context, err::kTiffSeparatePlanes);
  }
  uint16_t photometric = 0xFFFF;
  const bool hasPhotometric = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
  const bool palette = hasPhotometric && photometric == PHOTOMETRIC_PALETTE;
  const bool bilevel = shape.bits == 1 && shape.samples == 1 && !palette;
  const bool paletteIndices = palette && shape.samples == 1 &&
                              (shape.bits == 1 || shape.bits == 2 || shape.bits == 4 ||
                               shape.bits == 8);
  // A fourth sample is black (CMYK) unless the picture says it is RGB; a
  // second one after gray is always extra.
  const bool grayAlpha = shape.bits == 8 && shape.samples == 2 &&
                         (!hasPhotometric || photometric == PHOTOMETRIC_MINISBLACK);
  const bool rgbAlpha = shape.bits == 8 && shape.samples == 4 && hasPhotometric &&
                        photometric == PHOTOMETRIC_RGB;
  const bool bytes = shape.bits == 8 && (shape.samples == 1 || shape.samples == 3 ||
                                         shape.samples == 4);
  if (!bilevel && !paletteIndices && !grayAlpha && !rgbAlpha && !bytes) {
    RaiseError(context, err::kLoadTiffFile);
  }
  if (!ImageSizeAllowed(shape.width, shape.height, paletteIndices ? 3 : shape.samples)) {
    RaiseError(context, err::kLoadTiffFile);
  }
  if (hasPhotometric && photometric == PHOTOMETRIC_YCBCR) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_JPEG) RaiseError(context, err::kLoadTiffFile);
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  shape.components = shape.samples;
  shape.imageBits = shape.bits;
  if (paletteIndices) {
    shape.layout = TiffLayout::kPalette;
    shape.components = 3;
    shape.imageBits = 8;
  } else if (grayAlpha || rgbAlpha) {
    shape.layout = TiffLayout::kExtraSample;
    shape.extraKind = ExtraSampleKind(tiff);
    shape.components = shape.samples - 1;
  } else if (bilevel && (!hasPhotometric || photometric == PHOTOMETRIC_MINISWHITE)) {
    // WhiteIsZero, or no word on it: the 1 bits are black, so they flip.
    shape.layout = TiffLayout::kComplement;
  }
  return shape;
}

// Indices of 1, 2, 4 or 8 bits, the leftmost pixel in the high bits.
uint32_t IndexAt(const uint8_t* line, uint32_t x, uint16_t bits) {
  const uint32_t perByte = 8 / bits;
  const uint32_t shift = 8 - bits * (x % perByte + 1);
  return (line[x / perByte] >> shift) & ((1u << bits) - 1);
}

// One scanline into one image row.
void ConvertLine(const TiffShape& shape, const TiffPalette& palette, const uint8_t* line,
                 uint8_t* row, uint32_t rowBytes) {
  switch (shape.layout) {
    case TiffLayout::kAsStored:
      std::memcpy(row, line, rowBytes);
      return;
    case TiffLayout::kComplement:
      for (uint32_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(~line[i]);
      return;
    case TiffLayout::kPalette:
      for (uint32_t x = 0; x < shape.width; ++x) {
        std::memcpy(row + 3 * x, palette.rgb[IndexAt(line, x, shape.bits)], 3);
      }
      return;
    case TiffLayout::kExtraSample:
      break;
  }
  const uint32_t colors = shape.components;
  for (uint32_t x = 0; x < shape.width; ++x) {
    const uint8_t* pixel = line + size_t{x} * shape.samples;
    const uint32_t alpha = pixel[colors];
    for (uint32_t c = 0; c < colors; ++c) {
      uint32_t value = pixel[c];
      if (shape.extraKind == EXTRASAMPLE_UNASSALPHA) {
        value = RasterOverWhite(value, alpha);
      } else if (shape.extraKind == EXTRASAMPLE_ASSOCALPHA) {
        // The colour is already multiplied by its alpha: white fills the rest.
        value = std::min<uint32_t>(value + 255 - alpha, 255);
      }
      row[size_t{x} * colors + c] = static_cast<uint8_t>(value);
    }
  }
}

void ReadRows(EngineContext* context, TIFF* tiff, RasterImage* image, const TiffShape& shape) {
  TiffPalette palette;
  if (shape.layout == TiffLayout::kPalette) ReadPalette(context, tiff, shape.bits, palette);
  const tmsize_t lineSize = TIFFScanlineSize(tiff);
  const uint64_t needed = (uint64_t{shape.width} * shape.bits * shape.samples + 7) / 8;
  if (lineSize <= 0 || static_cast<uint64_t>(lineSize) < needed) {
    RaiseError(context, err::kLoadTiffFile);
  }
  Owned<uint8_t> line{context,
                      static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(lineSize)))};
  for (uint32_t y = 0; y < image->height; ++y) {
    if (TIFFReadScanline(tiff, line.get(), y, 0) < 0) RaiseError(context, err::kLoadTiffFile);
    ConvertLine(shape, palette, line.get(), image->pixels + size_t{y} * image->rowBytes,
                image->rowBytes);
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
  RasterImage* image =
      ImageNew(context, shape.width, shape.height, shape.imageBits, shape.components);
  EngineTry(
      context, [&] { ReadRows(context, handle.tiff, image, shape); },
      [&] { ImageFree(image); });
  return image;
}

uint32_t TiffCountImages(EngineContext* context, EngineStream* stream) {
  TiffHandle handle;
  TiffOpen(handle, context, stream);
  return DirectoryCount(handle.tiff);
}

}  // namespace tavex
