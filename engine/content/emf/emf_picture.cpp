// The records that draw pictures: BITBLT, STRETCHBLT, SETDIBITSTODEVICE,
// STRETCHDIBITS and ALPHABLEND. Each picture is decoded at its source size,
// combined with the background its record's raster operation meets, made an
// image object of the document and drawn scaled into the destination by the
// image's matrix: a picture is never enlarged to the destination in memory.
#include <cstring>
#include <memory>

#include "engine/content/canvas/paths.h"
#include "engine/content/emf/emf_detail.h"
#include "engine/content/emf/emf_dib.h"
#include "platform/bitmap/bitmap.h"

namespace tavex {
namespace {

// Raster operations: the ternary code's truth table sits in bits 16-23.
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint8_t kWhiteByte = 0xFF, kBlackByte = 0x00;
constexpr uint8_t kAcSrcAlpha = 1;

// The raster operations BITBLT plays; any other leaves the record unplayed.
bool PlayedBitBltOperation(uint32_t rop) {
  switch (rop) {
    case 0x00CC0020:  // SRCCOPY
    case 0x00000042:  // BLACKNESS
    case 0x00550009:  // DSTINVERT
    case 0x00C000CA:  // MERGECOPY
    case 0x00BB0226:  // MERGEPAINT
    case 0x00330008:  // NOTSRCCOPY
    case 0x001100A6:  // NOTSRCERASE
    case 0x00F00021:  // PATCOPY
    case 0x005A0049:  // PATINVERT
    case 0x00FB0A09:  // PATPAINT
    case 0x008800C6:  // SRCAND
    case 0x00440328:  // SRCERASE
    case 0x00660046:  // SRCINVERT
    case 0x00EE0086:  // SRCPAINT
    case 0x00FF0062:  // WHITENESS
      return true;
    default:
      return false;
  }
}

// The result of a ternary raster operation on each bit of pattern, source
// and destination bytes: bit k of the table answers the pattern, source and
// destination bits (k >> 2, k >> 1, k) & 1.
uint8_t RasterOperation(uint32_t rop, uint8_t pattern, uint8_t source, uint8_t destination) {
  const uint8_t table = static_cast<uint8_t>(rop >> 16);
  uint8_t result = 0;
  for (int k = 0; k < 8; ++k) {
    if (!((table >> k) & 1)) continue;
    const uint8_t p = (k & 4) ? pattern : static_cast<uint8_t>(~pattern);
    const uint8_t s = (k & 2) ? source : static_cast<uint8_t>(~source);
    const uint8_t d = (k & 1) ? destination : static_cast<uint8_t>(~destination);
    result |= p & s & d;
  }
  return result;
}

// The part of the DIB a record copies, rows counted from the top, and the
// canvas rectangle it fills (a negative size mirrors, as on a Windows
// device whose mapping turns the axis).
struct SourceWindow {
  int64_t left, top, width, height;
};
struct Placement {
  double x, y, width, height;
};

// The window is given as the record gives it: its origin is the top-left
// corner of a top-down DIB and the bottom-left one of a bottom-up DIB. It is
// cut to the picture, and the placement shrinks by the same fractions.
bool CutToPicture(const EmfDib& dib, int64_t xSrc, int64_t ySrc, SourceWindow& window,
                  Placement& placement) {
  if (window.width <= 0 || window.height <= 0) return false;
  window.left = xSrc;
  window.top = dib.bottomUp ? int64_t{dib.height} - ySrc - window.height : ySrc;
  const int64_t left = window.left < 0 ? 0 : window.left;
  const int64_t top = window.top < 0 ? 0 : window.top;
  const int64_t right = window.left + window.width > dib.width ? dib.width : window.left + window.width;
  const int64_t bottom =
      window.top + window.height > dib.height ? dib.height : window.top + window.height;
  if (left >= right || top >= bottom) return false;
  const double fx = placement.width / static_cast<double>(window.width);
  const double fy = placement.height / static_cast<double>(window.height);
  placement.x += static_cast<double>(left - window.left) * fx;
  placement.y += static_cast<double>(top - window.top) * fy;
  placement.width = static_cast<double>(right - left) * fx;
  placement.height = static_cast<double>(bottom - top) * fy;
  window = SourceWindow{left, top, right - left, bottom - top};
  return true;
}

struct BitmapDeleter {
  void operator()(vantrel::Bitmap* bitmap) const { vantrel::BitmapFree(bitmap); }
};
using BitmapPointer = std::unique_ptr<vantrel::Bitmap, BitmapDeleter>;

struct ImageDeleter {
  void operator()(RasterImage* image) const { ImageFree(image); }
};

// How a record's picture meets its bitmap: the bitmap's first colour, the
// raster operation (the pattern is the white brush of a fresh memory
// context) and, for ALPHABLEND, the blend function.
struct Composition {
  uint8_t background;
  uint32_t rop;
  uint8_t blend;
  uint8_t constantAlpha;
  uint8_t alphaFormat;
};

// Source alpha over white: premultiplied source colour plus the white the
// source leaves showing.
uint8_t BlendOverWhite(uint8_t value, uint32_t constantAlpha, uint32_t alpha) {
  const uint32_t result = value * constantAlpha / 255 + 255 * (255 - alpha) / 255;
  return static_cast<uint8_t>(result > 255 ? 255 : result);
}

// Calls visit(source row, bitmap row, decoded row index) for each row of the
// window that the DIB's bits hold; the others keep the bitmap's colour.
template <class Visit>
void ForEachHeldRow(vantrel::Bitmap* bitmap, const RasterImage* image, const EmfDib& dib,
                    const SourceWindow& window, Visit&& visit) {
  for (uint32_t y = 0; y < static_cast<uint32_t>(window.height); ++y) {
    const int64_t decodedRow = window.top + y - dib.firstRow;
    if (decodedRow < 0 || decodedRow >= image->height) continue;
    visit(image->pixels + static_cast<size_t>(decodedRow) * image->rowBytes,
          vantrel::BitmapRow(bitmap, y), static_cast<uint32_t>(decodedRow));
  }
}

void ComposeMonochrome(vantrel::Bitmap* bitmap, const RasterImage* image, const EmfDib& dib,
                       const SourceWindow& window, const Composition& how) {
  ForEachHeldRow(bitmap, image, dib, window, [&](const uint8_t* source, uint8_t* target, uint32_t) {
    for (uint32_t x = 0; x < static_cast<uint32_t>(window.width); ++x) {
      const uint64_t sx = static_cast<uint64_t>(window.left) + x;
      const uint8_t bit = (source[sx / 8] >> (7 - sx % 8)) & 1;
      const uint8_t result =
          RasterOperation(how.rop, kWhiteByte, bit ? kWhiteByte : kBlackByte, how.background) & 1;
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
      target[x / 8] = result ? (target[x / 8] | mask) : (target[x / 8] & ~mask);
    }
  });
}

void ComposeColor(vantrel::Bitmap* bitmap, const RasterImage* image, const EmfDib& dib,
                  const SourceWindow& window, const Composition& how) {
  uint8_t table[256];
  for (uint32_t s = 0; s < 256; ++s)
    table[s] = RasterOperation(how.rop, kWhiteByte, static_cast<uint8_t>(s), how.background);
  const bool perPixelAlpha = how.blend && (how.alphaFormat & kAcSrcAlpha) && dib.bitCount == 32 &&
                             dib.compression == 0;
  ForEachHeldRow(bitmap, image, dib, window, [&](const uint8_t* source, uint8_t* target,
                                                 uint32_t decodedRow) {
    for (uint32_t x = 0; x < static_cast<uint32_t>(window.width); ++x) {
      const uint64_t sx = static_cast<uint64_t>(window.left) + x;
      uint8_t rgb[3];
      for (int c = 0; c < 3; ++c) rgb[c] = table[source[3 * sx + c]];
      if (how.blend) {
        const uint32_t alpha =
            perPixelAlpha ? EmfDibAlpha(dib, static_cast<uint32_t>(sx), decodedRow) *
                                uint32_t{how.constantAlpha} / 255
                          : how.constantAlpha;
        for (uint8_t& c : rgb) c = BlendOverWhite(c, how.constantAlpha, alpha);
      }
      uint8_t* pixel = target + 3 * x;
      pixel[0] = rgb[2];
      pixel[1] = rgb[1];
      pixel[2] = rgb[0];
    }
  });
}

// The picture of the window as an image object of the document, drawn into
// the placement. A 1-bit DIB gives a 1-bit picture, as a monochrome bitmap
// would.
void ShowPicture(EmfPlayer& player, const EmfDib& dib, const SourceWindow& window,
                 const Placement& placement, const Composition& how) {
  EngineDocument* document = player.canvas->document;
  EngineContext* context = document->context;
  const std::unique_ptr<RasterImage, ImageDeleter> image(EmfDecodeDib(context, dib));
  const bool monochrome = dib.bitCount == 1;
  BitmapPointer bitmap(vantrel::BitmapCreate(static_cast<int32_t>(window.width),
                                             -static_cast<int32_t>(window.height),
                                             monochrome ? 1 : 24));
  if (!bitmap) RaiseError(context, err::kWindowsGdiError);
  std::memset(bitmap->bits, how.background,
              bitmap->stride * static_cast<size_t>(vantrel::BitmapAbsoluteHeight(bitmap.get())));
  if (monochrome)
    ComposeMonochrome(bitmap.get(), image.get(), dib, window, how);
  else
    ComposeColor(bitmap.get(), image.get(), dib, window, how);
  const uint32_t index = DocAppendBitmapHandle(document, bitmap.get());
  CanvasShowImage(player.canvas, index, placement.x, placement.y, placement.width,
                  placement.height, 0);
}

// A destination of logical position and size: the mapped corner and the
// size scaled by the extent ratios in integers, as the device would place it.
Placement Destination(const EmfPlayer& player, int32_t x, int32_t y, int32_t cx, int32_t cy) {
  const EmfDeviceState& dc = player.dc;
  return Placement{EmfMapX(player, x), EmfMapY(player, y),
                   static_cast<double>(int64_t{cx} * dc.vpExtX / dc.winExtX),
                   static_cast<double>(int64_t{cy} * dc.vpExtY / dc.winExtY)};
}

// A BITBLT, STRETCHBLT or ALPHABLEND without a picture paints its
// destination in the brush colour, whatever its raster operation.
void FillDestination(EmfPlayer& player, int32_t x, int32_t y, int32_t cx, int32_t cy) {
  if (cx <= 0 || cy <= 0) {
    CanvasEndPath(player.canvas);
    return;
  }
  EmfSendBrushFill(player);
  CanvasRectangle(player.canvas, EmfMapX(player, x), EmfMapY(player, y),
                  EmfMapX(player, int64_t{x} + cx), EmfMapY(player, int64_t{y} + cy));
  CanvasFill(player.canvas);
}

// The DIB fields of BITBLT, STRETCHBLT and ALPHABLEND: offset and size of
// header and bits from 84; a size of 0 means the record has no picture.
constexpr size_t kBltDibFields = 84;

bool HasPicture(const EmfRecord& record) {
  return EmfU32(record, kBltDibFields + 4) != 0 && EmfU32(record, kBltDibFields + 12) != 0;
}

// BITBLT (76), STRETCHBLT (77) and ALPHABLEND (114): destination at 24,
// its size at 32, the source origin at 44, usage at 80; STRETCHBLT and
// ALPHABLEND give the source size at 100.
void PlayBlt(EmfPlayer& player, const EmfRecord& record) {
  const uint32_t type = record.type;
  if (record.size < (type == 76 ? 100u : 108u)) return;
  const int32_t x = EmfI32(record, 24), y = EmfI32(record, 28);
  const int32_t cx = EmfI32(record, 32), cy = EmfI32(record, 36);
  const uint32_t rop = EmfU32(record, 40);
  if (type == 76 && !PlayedBitBltOperation(rop)) return;
  if (!HasPicture(record)) {
    FillDestination(player, x, y, cx, cy);
    return;
  }
  if (cx <= 0 || cy <= 0) return;
  EmfDib dib;
  if (!EmfReadDib(record, kBltDibFields, EmfU32(record, 80), nullptr, dib)) return;
  SourceWindow window{0, 0, cx, cy};
  if (type != 76) window.width = EmfI32(record, 100), window.height = EmfI32(record, 104);
  Placement placement = Destination(player, x, y, cx, cy);
  if (!CutToPicture(dib, EmfI32(record, 44), EmfI32(record, 48), window, placement)) return;
  Composition how{kBlackByte, rop, 0, 255, 0};
  if (type == 114) {
    how = Composition{kWhiteByte, kSrcCopy, 1, record.data[42], record.data[43]};
  }
  ShowPicture(player, dib, window, placement, how);
}

// SETDIBITSTODEVICE (80): destination at 24, source origin and size at 32,
// DIB fields at 48, usage, first scan line and scan count at 64; placed at
// the source size.
void PlaySetDiBits(EmfPlayer& player, const EmfRecord& record) {
  if (record.size < 76) return;
  const uint32_t scans[2] = {EmfU32(record, 68), EmfU32(record, 72)};
  EmfDib dib;
  if (!EmfReadDib(record, 48, EmfU32(record, 64), scans, dib)) return;
  const int32_t cx = EmfI32(record, 40), cy = EmfI32(record, 44);
  SourceWindow window{0, 0, cx, cy};
  Placement placement = Destination(player, EmfI32(record, 24), EmfI32(record, 28), cx, cy);
  if (!CutToPicture(dib, EmfI32(record, 32), EmfI32(record, 36), window, placement)) return;
  ShowPicture(player, dib, window, placement, Composition{kBlackByte, kSrcCopy, 0, 255, 0});
}

// STRETCHDIBITS (81): destination at 24, source origin and size at 32, DIB
// fields at 48, usage and raster operation at 64, destination size at 72.
// The picture meets a white bitmap; the record's bounds play no part.
void PlayStretchDiBits(EmfPlayer& player, const EmfRecord& record) {
  if (record.size < 80) return;
  EmfDib dib;
  if (!EmfReadDib(record, 48, EmfU32(record, 64), nullptr, dib)) return;
  SourceWindow window{0, 0, EmfI32(record, 40), EmfI32(record, 44)};
  Placement placement = Destination(player, EmfI32(record, 24), EmfI32(record, 28),
                                    EmfI32(record, 72), EmfI32(record, 76));
  if (!CutToPicture(dib, EmfI32(record, 32), EmfI32(record, 36), window, placement)) return;
  ShowPicture(player, dib, window, placement,
              Composition{kWhiteByte, EmfU32(record, 68), 0, 255, 0});
}

}  // namespace

bool EmfPlayPictureRecord(EmfPlayer& player, const EmfRecord& record) {
  switch (record.type) {
    case 76:
    case 77:
    case 114: {
      if (record.type == 76 && player.inPath) return true;
      const bool wasText = player.textMode;
      EmfLeaveTextMode(player);
      PlayBlt(player, record);
      if (wasText) EmfEnterTextMode(player);
      return true;
    }
    case 80: PlaySetDiBits(player, record); return true;
    case 81: PlayStretchDiBits(player, record); return true;
    default: return false;
  }
}

}  // namespace tavex
