// Loading the stamp picture through Qt's image readers (QtGui only, no
// window needed) into the platform bitmap the engine captures from.
#pragma once

#include <string>

#include "app/worker/work_option.h"

class QImage;

namespace vantrel {

// Raises vantrel::Exception with the reader's reason when the file cannot
// be read as a picture.
OwnedBitmap LoadStampPicture(const std::string& path);

// 1-bit when the picture is monochrome, 8-bit with a palette for palette
// and grey pictures, else 24-bit with any alpha composited over white.
OwnedBitmap BitmapFromImage(const QImage& image);

}  // namespace vantrel
