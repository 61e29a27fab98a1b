// A picture captured for the engine: owns the RasterImage made from a
// platform bitmap, until the document has turned it into an image object.
#pragma once

#include "engine/content/images/images.h"

namespace vantrel {

class TPDFLibrary;

class TPDFImage {
 public:
  // 1-bit bitmaps stay 1-bit gray, others become 8-bit RGB; no bitmap
  // raises "Invalid Bitmap".
  TPDFImage(TPDFLibrary& library, const Bitmap* bitmap);
  ~TPDFImage();
  TPDFImage(const TPDFImage&) = delete;
  TPDFImage& operator=(const TPDFImage&) = delete;

  tavex::RasterImage* Handle() const { return image_; }

 private:
  tavex::RasterImage* image_;
};

}  // namespace vantrel
