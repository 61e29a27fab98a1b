/*
 * Wraps the engine raster image made from a platform bitmap and frees it on destruction.
 */
#include "app/objects/pdf_image.h"

#include "app/objects/pdf_library.h"

namespace vantrel {

TPDFImage::TPDFImage(TPDFLibrary& library, const Bitmap* bitmap)
    : image_(tavex::ImageFromBitmapHandle(library.Context(), bitmap)) {}

TPDFImage::~TPDFImage() { tavex::ImageFree(image_); }

}  // namespace vantrel
