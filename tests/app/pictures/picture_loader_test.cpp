/*
 * Checks the bitmaps LoadStampPicture builds from Qt-saved files. Each case gives the depth the
 * bitmap must have and the colour of two pixels, as a COLORREF. Mono and palette files stay 1 and
 * 8 bits, grey becomes 8 bits, and RGB with or without alpha becomes 24. Garbage or missing files
 * must throw.
 */
#include "app/pictures/picture_loader.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <string>
#include <vector>

#include "app/common/exception.h"
#include "support/engine_fixture.h"

namespace vantrel {
namespace {

using tavex::test::ScratchDir;

// COLORREF 0x00BBGGRR.
uint32_t ColorRef(int red, int green, int blue) {
  // Red in the low byte: ColorRef(250, 0, 0) is 0x0000FA.
  return static_cast<uint32_t>(red | green << 8 | blue << 16);
}

QImage Monochrome(bool whiteFirst) {
  QImage image(9, 2, QImage::Format_Mono);
  image.setColorTable(whiteFirst ? QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}
                                 : QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)});
  // Index 0 or 1 is white in the table chosen, so both variants look the same.
  image.fill(whiteFirst ? 0 : 1);  // white
  image.setPixel(0, 0, whiteFirst ? 1 : 0);  // one black pixel
  return image;
}

// Each kind of picture a reader delivers, saved by Qt and loaded back: the
// depth the engine gets and the colour of two pixels.
TEST(PictureLoaderTest, DepthsAndColours) {
  ScratchDir scratch;
  QImage palette(4, 4, QImage::Format_Indexed8);
  palette.setColorTable({qRgb(10, 200, 30), qRgb(250, 0, 0)});
  palette.fill(0);
  palette.setPixel(0, 0, 1);
  QImage gray(4, 4, QImage::Format_Grayscale8);
  gray.fill(200);
  gray.setPixel(0, 0, 0);
  QImage translucent(4, 4, QImage::Format_ARGB32);
  translucent.fill(qRgba(255, 0, 0, 128));
  translucent.setPixel(0, 0, qRgba(0, 0, 255, 255));
  QImage opaque(4, 4, QImage::Format_RGB32);
  opaque.fill(qRgb(1, 2, 3));
  opaque.setPixel(0, 0, qRgb(0, 128, 255));
  struct Case {
    const char* file;
    QImage image;
    uint16_t bits;
    uint32_t topLeft;
    uint32_t elsewhere;
  };
  const std::vector<Case> cases = {
      {"mono.png", Monochrome(false), 1, ColorRef(0, 0, 0), ColorRef(255, 255, 255)},
      {"mono-white-first.bmp", Monochrome(true), 1, ColorRef(0, 0, 0), ColorRef(255, 255, 255)},
      {"palette.bmp", palette, 8, ColorRef(250, 0, 0), ColorRef(10, 200, 30)},
      {"gray.png", gray, 8, ColorRef(0, 0, 0), ColorRef(200, 200, 200)},
      {"translucent.png", translucent, 24, ColorRef(0, 0, 255), ColorRef(255, 127, 127)},
      {"opaque.png", opaque, 24, ColorRef(0, 128, 255), ColorRef(1, 2, 3)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.file);
    const std::string path = scratch.File(test.file);
    // With no format given, Qt picks it from the file's suffix.
    ASSERT_TRUE(test.image.save(QString::fromStdString(path)));
    const OwnedBitmap bitmap = LoadStampPicture(path);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, test.image.width());
    EXPECT_EQ(BitmapAbsoluteHeight(bitmap.get()), static_cast<uint32_t>(test.image.height()));
    EXPECT_EQ(bitmap->bitsPerPixel, test.bits);
    EXPECT_EQ(BitmapGetPixel(bitmap.get(), 0, 0), test.topLeft);
    EXPECT_EQ(BitmapGetPixel(bitmap.get(), 1, 1), test.elsewhere);
  }
}

TEST(PictureLoaderTest, UnreadableFilesRaise) {
  ScratchDir scratch;
  tavex::test::WriteFileBytes(scratch.File("not.png"), "not a picture");
  // Bytes that are no picture and a missing path both raise the same Exception type.
  EXPECT_THROW(LoadStampPicture(scratch.File("not.png")), Exception);
  EXPECT_THROW(LoadStampPicture(scratch.File("missing.png")), Exception);
}

}  // namespace
}  // namespace vantrel
