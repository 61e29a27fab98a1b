// Choosing the reader of a stamp picture: Qt's image readers for the common
// formats, ImageMagick for Targa, fax, PCX, metafiles, JPEG 2000 and the four
// extra formats. No format is decoded here.
#pragma once

#include <QImage>
#include <string>

namespace vantrel {

// Raises vantrel::Exception with a reason the user can act on when the file
// cannot be read, is damaged, or is larger than the readers' resource
// limits ("the picture is too large (20000 x 20000 pixels)"). Pictures of the four extra formats come as 24-bit RGB at 72 dots
// per inch; raw fax pictures as one bit per pixel.
QImage ReadStampPicture(const std::string& path);

}  // namespace vantrel
