#include "app/pictures/picture_reader.h"

#include <Magick++.h>

#include <QFile>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>

#include "app/common/exception.h"
#include "app/pictures/extra_picture_formats.h"

namespace vantrel {
namespace {

// Targa and raw fax have no magic number: these extensions alone choose them.
struct ExtensionReader {
  const char* extension;
  const char* magickFormat;
};
constexpr ExtensionReader kByExtension[] = {
    {"tga", "TGA"}, {"targa", "TGA"}, {"vda", "TGA"}, {"icb", "TGA"}, {"vst", "TGA"},
    {"pix", "TGA"}, {"g3n", "FAX"},   {"g3f", "FAX"},
};

// Limits on what ImageMagick decodes, so that a huge or hostile picture is
// refused instead of exhausting memory: a stamp never needs more than this.
constexpr MagickCore::MagickSizeType kMaxSide = 20000;
constexpr MagickCore::MagickSizeType kMaxPixels = 128ull * 1000 * 1000;
constexpr MagickCore::MagickSizeType kMaxMemory = 512ull << 20;

constexpr double kExtraFormatDpi = 72;
constexpr std::size_t kFaxWidth = 1728;

void StartMagick() {
  static std::once_flag once;
  std::call_once(once, [] {
    Magick::InitializeMagick(nullptr);
    Magick::ResourceLimits::width(kMaxSide);
    Magick::ResourceLimits::height(kMaxSide);
    Magick::ResourceLimits::area(kMaxPixels);
    Magick::ResourceLimits::memory(kMaxMemory);
    Magick::ResourceLimits::map(kMaxMemory);
  });
}

std::string LowerExtension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

QImage OneBitPerPixel(const QImage& image) {
  return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

QImage TwentyFourBit(const QImage& image) {
  QImage result = image.convertToFormat(QImage::Format_RGB888);
  const int dotsPerMeter = qRound(kExtraFormatDpi / 0.0254);
  result.setDotsPerMeterX(dotsPerMeter);
  result.setDotsPerMeterY(dotsPerMeter);
  return result;
}

// The outcome of one reader: the picture, or why it could not be read.
struct Attempt {
  QImage image;
  std::string reason;
  bool tooLarge = false;  // refused by the reader's limits
};

// Why a picture beyond a reader's limits is refused, with its size when the
// reader told it.
Attempt TooLarge(long long width, long long height) {
  std::string reason = "the picture is too large";
  if (width > 0 && height > 0) {
    reason += " (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
  }
  return {{}, reason, true};
}

// Whether Qt's reader refuses the picture for the memory its pixels would
// take in the format the reader delivers: more than its allocation limit
// (QImageReader::allocationLimit, 128 MB by default in Qt 6.4; 0 is none),
// or rows longer than a QImage holds. Qt then says only "Unable to read
// image data".
bool BeyondQtLimit(const QSize& size, QImage::Format format) {
  if (!size.isValid() || size.isEmpty()) return false;
  const int depth =
      format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
  // Rows padded to whole 32-bit words, as QImage stores them.
  const long long lineBytes = (static_cast<long long>(size.width()) * depth + 31) / 32 * 4;
  if (lineBytes > std::numeric_limits<int>::max()) return true;
  const long long megabytes = QImageReader::allocationLimit();
  return megabytes > 0 && lineBytes * size.height() > (megabytes << 20);
}

// Tells ImageMagick what it cannot find out itself before it reads.
void PrepareMagick(Magick::Image& image, const std::string& format) {
  image.quiet(true);  // warnings about oddities of a readable file are no failure
  if (!format.empty()) image.magick(format);
  // Raw fax data does not say how wide it is: the standard line is 1728
  // pixels.
  if (format == "FAX") image.size(Magick::Geometry(kFaxWidth, 0));
}

// A picture beyond ImageMagick's limits, with the size its header declares
// when ImageMagick can read that without the pixels.
Attempt TooLargeForMagick(const Magick::Blob& blob, const std::string& format) {
  try {
    Magick::Image header;
    PrepareMagick(header, format);
    header.ping(blob);
    return TooLarge(static_cast<long long>(header.columns()),
                    static_cast<long long>(header.rows()));
  } catch (const Magick::Exception&) {
    return TooLarge(0, 0);
  }
}

// Reads from memory, so that nothing in the file name (frame numbers,
// format prefixes) can change what ImageMagick does; `format` is empty to let
// it go by content.
Attempt ReadWithMagick(const QByteArray& bytes, const std::string& format) {
  StartMagick();
  const Magick::Blob blob(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  try {
    Magick::Image image;
    PrepareMagick(image, format);
    image.read(blob);
    const int width = static_cast<int>(image.columns());
    const int height = static_cast<int>(image.rows());
    if (width <= 0 || height <= 0) return {{}, "the picture is empty"};
    // Photo-CD pictures come in their own YCC colours.
    if (image.colorSpace() != Magick::sRGBColorspace) image.colorSpace(Magick::sRGBColorspace);
    QImage picture(width, height, QImage::Format_ARGB32);
    if (picture.isNull()) return {{}, "not enough memory for the picture"};
    // Format_ARGB32 holds blue, green, red, alpha in memory order.
    image.write(0, 0, width, height, "BGRA", Magick::CharPixel, picture.bits());
    if (!image.matte()) picture = picture.convertToFormat(QImage::Format_RGB32);
    if (image.type() == Magick::BilevelType || format == "FAX") picture = OneBitPerPixel(picture);
    return {picture, ""};
  } catch (const Magick::Exception& error) {
    // The limits surface from several places (the pixel cache, the
    // resource checks); their messages say so.
    const std::string reason = error.what();
    const bool limit = dynamic_cast<const Magick::ErrorResourceLimit*>(&error) ||
                       reason.find("exceeds limit") != std::string::npos ||
                       reason.find("MemoryAllocationFailed") != std::string::npos;
    if (limit) return TooLargeForMagick(blob, format);
    return {{}, reason};
  }
}

Attempt ReadWithQt(const std::string& path, const char* format) {
  QImageReader reader(QString::fromStdString(path), format);
  reader.setDecideFormatFromContent(format == nullptr);
  // A named format goes to its own reader; guessing would load and ask
  // every image plugin Qt has.
  reader.setAutoDetectImageFormat(format == nullptr);
  reader.setAutoTransform(true);
  // Taken from the header before reading, which leaves the reader spent.
  const QSize size = reader.size();
  const QImage::Format pixelFormat = reader.imageFormat();
  QImage image = reader.read();
  if (!image.isNull()) return {image, ""};
  if (BeyondQtLimit(size, pixelFormat)) return TooLarge(size.width(), size.height());
  return {{}, reader.errorString().toStdString()};
}

// The format of a picture in one of the common formats Qt reads, by its
// signature; null for any other.
const char* CommonFormat(const QByteArray& bytes) {
  struct Signature {
    const char* bytes;
    const char* format;
  };
  static constexpr Signature kSignatures[] = {
      {"\x89PNG\r\n\x1a\n", "png"}, {"\xff\xd8\xff", "jpeg"}, {"GIF87a", "gif"},
      {"GIF89a", "gif"},             {"BM", "bmp"},
  };
  for (const Signature& signature : kSignatures) {
    if (bytes.startsWith(signature.bytes)) return signature.format;
  }
  return nullptr;
}

[[noreturn]] void Refuse(const std::string& path, const std::string& reason) {
  throw Exception("Cannot load picture " + path + ": " + reason);
}

QImage Accept(const std::string& path, Attempt attempt) {
  if (attempt.image.isNull()) Refuse(path, attempt.reason);
  return attempt.image;
}

}  // namespace

QImage ReadStampPicture(const std::string& path) {
  RegisterExtraImageFormats();
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) Refuse(path, file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  file.close();
  const std::string extension = LowerExtension(path);

  for (const ExtensionReader& reader : kByExtension) {
    if (extension == reader.extension) return Accept(path, ReadWithMagick(bytes, reader.magickFormat));
  }
  const auto* head = reinterpret_cast<const unsigned char*>(bytes.constData());
  if (const ExtraImageFormat* extra =
          FindExtraImageFormat(extension, head, static_cast<std::size_t>(bytes.size()))) {
    if (std::string(extra->magickFormat) == "FAX") {
      // A fax file is mostly a TIFF picture; raw fax data otherwise.
      Attempt tiff = ReadWithQt(path, "tiff");
      if (!tiff.image.isNull()) return tiff.image;
      return Accept(path, ReadWithMagick(bytes, extra->magickFormat));
    }
    return TwentyFourBit(Accept(path, ReadWithMagick(bytes, extra->magickFormat)));
  }
  Attempt common = ReadWithQt(path, CommonFormat(bytes));
  if (!common.image.isNull()) return common.image;
  Attempt other = ReadWithMagick(bytes, "");
  if (!other.image.isNull()) return other.image;
  // Qt's reason is the one that speaks of the common formats.
  Refuse(path, other.tooLarge ? other.reason : common.reason);
}

}  // namespace vantrel
