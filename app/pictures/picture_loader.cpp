/*
 * Turns a QImage into an engine bitmap of 1, 8 or 24 bits chosen by the image's format. Each path
 * converts to one known QImage format, allocates a top-down bitmap, then copies the rows. Colours
 * with alpha are flattened through PaletteEntry.
 */
#include "app/pictures/picture_loader.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <cstring>

#include "app/common/exception.h"
#include "engine/content/raster/raster_image.h"
#include "app/pictures/picture_reader.h"

namespace vantrel {
namespace {

// A colour with alpha is shown over white, as the engine's own importers
// show pictures.
BitmapColor PaletteEntry(QRgb rgba) {
  // The entry is filled blue, green, red with a zero last byte. Each channel goes to
  // RasterOverWhite together with the pixel's alpha.
  const auto alpha = static_cast<uint32_t>(qAlpha(rgba));
  return {tavex::RasterOverWhite(qBlue(rgba), alpha), tavex::RasterOverWhite(qGreen(rgba), alpha),
          tavex::RasterOverWhite(qRed(rgba), alpha), 0};
}

OwnedBitmap NewBitmap(const QImage& image, uint16_t bitsPerPixel) {
  // A negative height stores the rows from the top, as QImage does.
  OwnedBitmap bitmap(BitmapCreate(image.width(), -image.height(), bitsPerPixel));
  if (!bitmap) throw Exception("Not enough memory for the picture");
  return bitmap;
}

// Rows copied as they are, with index 0 made the darker of the two
// colours: the engine reads a 0 bit as black.
OwnedBitmap MonochromeBitmap(const QImage& source) {
  // MonoLSB is converted too, so rows always arrive most significant bit first.
  const QImage image = source.convertToFormat(QImage::Format_Mono);
  OwnedBitmap bitmap = NewBitmap(image, 1);
  const QList<QRgb> colors = image.colorTable();
  // Missing entries default to black and white, so a table with fewer than two colours still gives
  // a full palette.
  const QRgb first = colors.value(0, qRgb(0, 0, 0)), second = colors.value(1, qRgb(255, 255, 255));
  const bool invert = qGray(first) > qGray(second);
  bitmap->palette[0] = PaletteEntry(invert ? second : first);
  bitmap->palette[1] = PaletteEntry(invert ? first : second);
  // Bytes per row: a width of 10 needs (10 + 7) / 8 = 2.
  const size_t rowBytes = (static_cast<size_t>(image.width()) + 7) / 8;
  for (int y = 0; y < image.height(); ++y) {
    uint8_t* row = BitmapRow(bitmap.get(), y);
    std::memcpy(row, image.constScanLine(y), rowBytes);
    // When index 0 was the lighter colour, the palette is swapped and the bits inverted, so 0
    // still selects the darker colour.
    if (invert) {
      for (size_t n = 0; n < rowBytes; ++n) row[n] = static_cast<uint8_t>(~row[n]);
    }
  }
  return bitmap;
}

OwnedBitmap PaletteBitmap(const QImage& source) {
  // Indexed images are used as they are. Grayscale8 and Grayscale16 become Grayscale8 and get no
  // palette in the branch below.
  const QImage image = source.format() == QImage::Format_Indexed8
                           ? source
                           : source.convertToFormat(QImage::Format_Grayscale8);
  OwnedBitmap bitmap = NewBitmap(image, 8);
  if (image.format() == QImage::Format_Indexed8) {
    const QList<QRgb> colors = image.colorTable();
    bitmap->paletteCount = static_cast<uint32_t>(colors.size());
    for (qsizetype n = 0; n < colors.size() && n < 256; ++n) {
      bitmap->palette[n] = PaletteEntry(colors[n]);
    }
  }
  for (int y = 0; y < image.height(); ++y) {
    std::memcpy(BitmapRow(bitmap.get(), y), image.constScanLine(y), image.width());
  }
  return bitmap;
}

OwnedBitmap TrueColorBitmap(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  OwnedBitmap bitmap = NewBitmap(image, 24);
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    uint8_t* row = BitmapRow(bitmap.get(), y);
    for (int x = 0; x < image.width(); ++x) {
      const BitmapColor color = PaletteEntry(pixels[x]);
      // Three bytes per pixel in blue, green, red order: pixel 2 fills bytes 6 to 8.
      row[3 * x] = color.blue;
      row[3 * x + 1] = color.green;
      row[3 * x + 2] = color.red;
    }
  }
  return bitmap;
}

}  // namespace

OwnedBitmap BitmapFromImage(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      return MonochromeBitmap(image);
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
      return PaletteBitmap(image);
    default:
      return TrueColorBitmap(image);
  }
}

OwnedBitmap LoadStampPicture(const std::string& path) {
  return BitmapFromImage(ReadStampPicture(path));
}

}  // namespace vantrel
