/*
 * Checks that the picture reader opens every file type it lists, and that it refuses damaged or
 * oversized files. Each case writes a small two-coloured picture to a scratch file, through Qt,
 * through ImageMagick or as hand-built bytes. It reads the picture back with ReadStampPicture and
 * compares the size, plus one pixel from each half, within a tolerance set per case. Failures must
 * raise an Exception whose message starts with the file's path. The extra-format table must hold
 * four entries however often it is registered, and its lookup must match by content as well as by
 * extension.
 */
#include <Magick++.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <QColor>
#include <QImage>
#include <cstring>
#include <functional>
#include <string>

#include "app/common/exception.h"
#include "app/pictures/extra_picture_formats.h"
#include "app/pictures/picture_loader.h"
#include "app/pictures/picture_reader.h"
#include "support/engine_fixture.h"

namespace vantrel {
namespace {

using tavex::test::ScratchDir;
using tavex::test::WriteFileBytes;

// 8 x 6: the left half one colour, the right half another.
QImage Halves(QColor left, QColor right) {
  QImage image(8, 6, QImage::Format_RGB32);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) image.setPixel(x, y, (x < 4 ? left : right).rgb());
  }
  return image;
}

// Built once: red and blue for the colour formats, white and black for the two-level ones.
const QImage kColour = Halves(Qt::red, Qt::blue);
const QImage kBlackWhite = Halves(Qt::white, Qt::black);

void SaveWithQt(const QImage& image, const std::string& path, const char* format) {
  ASSERT_TRUE(image.save(QString::fromStdString(path), format)) << path;
}

void SaveWithMagick(const QImage& source, const std::string& path, const std::string& format,
                    bool trueColor = true) {
  // Packed 8-bit RGB lets the bytes go straight to ImageMagick; Qt pads rows to 4 bytes, and the
  // widths used here (8 x 3 = 24, 768 x 3 = 2304 bytes) need no padding.
  const QImage image = source.convertToFormat(QImage::Format_RGB888);
  Magick::Image picture(image.width(), image.height(), "RGB", Magick::CharPixel,
                        image.constBits());
  // Without this, ImageMagick picks the storage type itself; the one-bit fax test relies on that.
  if (trueColor) picture.type(Magick::TrueColorType);
  picture.magick(format);
  Magick::Blob blob;
  picture.write(&blob);
  WriteFileBytes(path, std::string(static_cast<const char*>(blob.data()), blob.length()));
}

// Dr. Halo, which nothing here writes: per row a byte count, then runs
// (0x80 | n, value) and a closing 0.
std::string HaloPicture() {
  std::string file("\x08\x00\x06\x00\x00\x00", 6);
  // Six identical rows, one for each row of the 8 x 6 picture.
  for (int y = 0; y < 6; ++y) file += std::string("\x05\x00\x84\x0a\x84\xc8\x00", 7);
  return file;
}

// A placeable metafile of 80 x 60 units at 720 per inch (8 x 6 pixels at 72
// dots per inch): a red rectangle left, a blue one right.
std::string MetafilePicture() {
  std::string records;
  // Appends a 16-bit little-endian value, the byte order of metafile words.
  const auto word = [&records](int value) {
    records += static_cast<char>(value & 0xFF);
    records += static_cast<char>((value >> 8) & 0xFF);
  };
  // A record's size counts its three header words (a 32-bit size, then the function) plus its
  // parameters, so a brush with four parameters gives 7.
  const auto record = [&](int function, std::initializer_list<int> words) {
    word(3 + static_cast<int>(words.size()));
    word(0);
    word(function);
    for (int value : words) word(value);
  };
  record(0x020B, {0, 0});    // window origin
  record(0x020C, {60, 80});  // window extent
  record(0x02FC, {0, 0x00FF, 0x0000, 0});  // solid red brush
  record(0x012D, {0});
  // Rectangle parameters run bottom, right, top, left: red covers x 0 to 40 and blue x 40 to 80 of
  // the 80 x 60 window.
  record(0x041B, {60, 40, 0, 0});
  record(0x02FC, {0, 0x0000, 0x00FF, 0});  // solid blue brush
  record(0x012D, {1});
  record(0x041B, {60, 80, 0, 40});
  record(0x0000, {});
  std::string header;
  const auto put = [&header](int value) {
    header += static_cast<char>(value & 0xFF);
    header += static_cast<char>((value >> 8) & 0xFF);
  };
  // The placeable header's ten words, ending with 80 x 60 units at 720 per inch; the checksum
  // after them is the XOR of all ten.
  const int placeable[10] = {0xCDD7, 0x9AC6, 0, 0, 0, 80, 60, 720, 0, 0};
  int checksum = 0;
  for (int value : placeable) {
    put(value);
    checksum ^= value;
  }
  put(checksum);
  // The standard header is 18 bytes; the file size goes in 16-bit words and is split into low and
  // high halves at the next line.
  const int words = (18 + static_cast<int>(records.size())) / 2;
  // Header words: a version, the file size, two objects (the two brushes) and a largest record of
  // 7 words.
  for (int value : {1, 9, 0x0300, words & 0xFFFF, words >> 16, 2, 7, 0, 0}) put(value);
  return header + records;
}

struct FormatCase {
  const char* name;  // the file name; its extension chooses the format
  std::function<void(const std::string&)> write;
  QSize size;
  QColor left, right;  // at (1, 1) and (6, 4)
  // The most any colour channel may differ, as Near checks; lossy formats need more room.
  int tolerance;
  // When set, the loaded image must also be packed 24-bit RGB at 72 dots per inch.
  bool twentyFourBit;
};

// Alpha is ignored; each of red, green and blue is checked on its own.
bool Near(QColor actual, QColor expected, int tolerance) {
  return std::abs(actual.red() - expected.red()) <= tolerance &&
         std::abs(actual.green() - expected.green()) <= tolerance &&
         std::abs(actual.blue() - expected.blue()) <= tolerance;
}

TEST(PictureFormatsTest, EveryListedFormatLoads) {
  Magick::InitializeMagick(nullptr);
  // The image is captured by value, so each case's writer stands alone in the table.
  const auto qt = [](const QImage& image, const char* format) {
    return [image, format](const std::string& path) { SaveWithQt(image, path, format); };
  };
  const auto magick = [](const QImage& image, const char* format) {
    return [image, format](const std::string& path) { SaveWithMagick(image, path, format); };
  };
  const QSize small(8, 6);
  const QColor red(Qt::red), blue(Qt::blue), white(Qt::white), black(Qt::black);
  const FormatCase cases[] = {
      {"a.tif", qt(kColour, "tiff"), small, red, blue, 0, false},
      {"a.tiff", qt(kColour, "tiff"), small, red, blue, 0, false},
      {"tiff.fax", qt(kBlackWhite, "tiff"), small, white, black, 0, false},
      {"raw.fax", magick(kBlackWhite, "FAX"), QSize(1728, 6), white, black, 0, false},
      {"a.g3n", magick(kBlackWhite, "FAX"), QSize(1728, 6), white, black, 0, false},
      {"a.g3f", magick(kBlackWhite, "G3"), QSize(1728, 6), white, black, 0, false},
      {"a.jpg", qt(kColour, "jpeg"), small, red, blue, 60, false},
      {"a.jpeg", qt(kColour, "jpeg"), small, red, blue, 60, false},
      {"a.jpe", qt(kColour, "jpeg"), small, red, blue, 60, false},
      {"a.pcx", magick(kColour, "PCX"), small, red, blue, 0, false},
      {"a.bmp", qt(kColour, "bmp"), small, red, blue, 0, false},
      {"a.dib", qt(kColour, "bmp"), small, red, blue, 0, false},
      {"bitmap.rle", qt(kColour, "bmp"), small, red, blue, 0, false},
      {"a.ico", qt(kColour, "ico"), small, red, blue, 0, false},
      {"a.cur", magick(kColour, "CUR"), small, red, blue, 0, false},
      {"a.png", qt(kColour, "png"), small, red, blue, 0, false},
      {"a.wmf", [](const std::string& path) { WriteFileBytes(path, MetafilePicture()); }, small,
       red, blue, 110, false},
      {"a.tga", magick(kColour, "TGA"), small, red, blue, 0, false},
      {"a.targa", magick(kColour, "TGA"), small, red, blue, 0, false},
      {"a.vda", magick(kColour, "TGA"), small, red, blue, 0, false},
      {"a.icb", magick(kColour, "TGA"), small, red, blue, 0, false},
      {"a.vst", magick(kColour, "TGA"), small, red, blue, 0, false},
      {"a.pix", magick(kColour, "TGA"), small, red, blue, 0, false},
      {"a.pxm", qt(kColour, "ppm"), small, red, blue, 0, false},
      {"a.ppm", qt(kColour, "ppm"), small, red, blue, 0, false},
      {"a.pgm", qt(kBlackWhite, "pgm"), small, white, black, 0, false},
      {"a.pbm", qt(kBlackWhite, "pbm"), small, white, black, 0, false},
      {"a.jp2", magick(kColour, "JP2"), small, red, blue, 0, false},
      {"a.j2k", magick(kColour, "J2K"), small, red, blue, 0, false},
      {"a.jpc", magick(kColour, "JPC"), small, red, blue, 0, false},
      {"a.psd", magick(kColour, "PSD"), small, red, blue, 0, true},
      {"a.pdd", magick(kColour, "PSD"), small, red, blue, 0, true},
      {"photoshop.png", magick(kColour, "PSD"), small, red, blue, 0, true},  // by content
      {"a.pcd", magick(kColour.scaled(768, 512), "PCD"), QSize(768, 512), red, blue, 70, true},
      {"a.cut", [](const std::string& path) { WriteFileBytes(path, HaloPicture()); }, small,
       QColor(10, 10, 10), QColor(200, 200, 200), 0, true},
  };
  ScratchDir scratch;
  // One scratch file per case; its extension, or for some cases its content, picks the reader.
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.File(c.name);
    c.write(path);
    QImage image;
    ASSERT_NO_THROW(image = ReadStampPicture(path));
    EXPECT_EQ(image.size(), c.size);
    // Small pictures are sampled at (6, 4). The 768 x 512 one is sampled at (708, 400), inside its
    // right half.
    const QPoint right = c.size == small ? QPoint(6, 4) : QPoint(c.size.width() - 60, 400);
    // Fax pages are 1728 x 6, too low for (100, 100), so they keep (1, 1).
    const QPoint left = c.size.width() > 100 && c.size.height() > 100 ? QPoint(100, 100)
                                                                       : QPoint(1, 1);
    EXPECT_TRUE(Near(image.pixelColor(left), c.left, c.tolerance)) << image.pixelColor(left).name().toStdString();
    // The right sample is skipped for fax widths: (1668, 400) falls below their six rows.
    if (c.size.width() < 1000) {
      EXPECT_TRUE(Near(image.pixelColor(right), c.right, c.tolerance))
          << image.pixelColor(right).name().toStdString();
    }
    if (c.twentyFourBit) {
      EXPECT_EQ(image.format(), QImage::Format_RGB888);
      // 72 / 0.0254 is 2834.6 dots per metre, which rounds to 2835.
      EXPECT_EQ(image.dotsPerMeterX(), 2835);  // 72 dots per inch
    }
  }
}

TEST(PictureFormatsTest, FaxPicturesBecomeOneBitBitmaps) {
  ScratchDir scratch;
  // No TrueColorType here, so ImageMagick is left to store the fax as two-level.
  SaveWithMagick(kBlackWhite, scratch.File("a.g3n"), "FAX", false);
  const OwnedBitmap bitmap = LoadStampPicture(scratch.File("a.g3n"));
  // LoadStampPicture keeps two-level fax data at one bit per pixel rather than widening it.
  EXPECT_EQ(bitmap->bitsPerPixel, 1);
}

// A PNG file of a few dozen bytes that declares width x height RGBA
// pixels: a header and a tiny compressed body, far from the rows it
// announces.
std::string DeclaredPng(uint32_t width, uint32_t height) {
  const auto bigEndian = [](uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 8), static_cast<char>(value)};
  };
  const auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    // A PNG chunk's CRC covers its type and data, not its length.
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return bigEndian(static_cast<uint32_t>(data.size())) + body +
           bigEndian(static_cast<uint32_t>(crc));
  };
  // Eight bits, colour type 6 (RGBA), no interlace.
  const std::string header =
      bigEndian(width) + bigEndian(height) + std::string("\x08\x06\0\0\0", 5);
  // A single row of 16 zero bytes, four RGBA pixels; the declared rows are far larger, so only the
  // header can tell the size.
  const std::string row(16, '\0');
  // 64 bytes is ample for deflating 16 zeros.
  Bytef packed[64];
  uLongf packedSize = sizeof packed;
  compress(packed, &packedSize, reinterpret_cast<const Bytef*>(row.data()), row.size());
  const std::string body(reinterpret_cast<char*>(packed), packedSize);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", body) +
         chunk("IEND", "");
}

TEST(PictureFormatsTest, DamagedFilesAreRefusedCleanly) {
  ScratchDir scratch;
  SaveWithQt(kColour, scratch.File("whole.png"), "png");
  SaveWithMagick(kColour, scratch.File("whole.pcx"), "PCX");
  SaveWithMagick(kColour, scratch.File("whole.psd"), "PSD");
  // Truncates a valid file to its first bytes, so it ends mid-structure.
  const auto head = [&](const char* name, std::size_t bytes) {
    return tavex::test::ReadFileBytes(scratch.File(name)).substr(0, bytes);
  };
  // A Targa header claiming 60000 x 60000 pixels.
  std::string huge("\0\0\x02\0\0\0\0\0\0\0\0\0\x60\xea\x60\xea\x18\x20", 18);
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"cut.png", head("whole.png", 40), ""},
      {"cut.pcx", head("whole.pcx", 100), ""},
      {"cut.psd", head("whole.psd", 30), ""},
      {"cut.cut", HaloPicture().substr(0, 9), ""},
      {"cut.wmf", MetafilePicture().substr(0, 50), ""},
      {"noise.tga", std::string(7, '\x7f'), ""},
      {"empty.png", "", ""},
      // Beyond ImageMagick's limits, and beyond Qt's allocation limit: both
      // name the size the file declares.
      {"huge.tga", huge + std::string(64, '\0'),
       "the picture is too large (60000 x 60000 pixels)"},
      {"huge.png", DeclaredPng(20000, 20000), "the picture is too large (20000 x 20000 pixels)"},
  };
  // Every case must throw; returning normally is reported as "loaded".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(scratch.File(c.name), c.bytes);
    try {
      ReadStampPicture(scratch.File(c.name));
      ADD_FAILURE() << "loaded";
    } catch (const Exception& error) {
      const std::string message = error.what();
      const std::string head = "Cannot load picture " + scratch.File(c.name) + ": ";
      // rfind at position 0 matches only a prefix, so the message must start with the path.
      EXPECT_EQ(message.rfind(head, 0), 0u) << message;
      // An empty reason checks only the prefix; a given one must match the whole message.
      if (*c.reason) {
        EXPECT_EQ(message, head + c.reason);
      }
    }
  }
  // A file that does not exist throws as well.
  EXPECT_THROW(ReadStampPicture(scratch.File("missing.png")), Exception);
}

TEST(PictureFormatsTest, FourExtraFormatsAreRegisteredOnce) {
  // Registering twice must not duplicate entries, as the count of 4 below shows.
  RegisterExtraImageFormats();
  RegisterExtraImageFormats();
  const auto& formats = ExtraImageFormats();
  ASSERT_EQ(formats.size(), 4u);
  EXPECT_EQ(formats[0].number, 10051);
  EXPECT_STREQ(formats[0].name, "Photoshop");
  EXPECT_STREQ(formats[1].extensions, "fax");
  EXPECT_STREQ(formats[2].name, "Kodak Photo-CD");
  EXPECT_STREQ(formats[3].extensions, "cut");
  const unsigned char photoshop[] = "8BPS\0\1";
  const unsigned char other[] = "GIF89a";
  // Content decides first: Photoshop bytes under a png name still find the Photoshop entry. With
  // other bytes, pdd and pcd match by extension alone, while png finds nothing.
  EXPECT_EQ(FindExtraImageFormat("png", photoshop, 6), &formats[0]);
  EXPECT_EQ(FindExtraImageFormat("pdd", other, 6), &formats[0]);
  EXPECT_EQ(FindExtraImageFormat("pcd", other, 6), &formats[2]);
  EXPECT_EQ(FindExtraImageFormat("png", other, 6), nullptr);
}

}  // namespace
}  // namespace vantrel
