// The document's image list and the operations that append to it.
#include "engine/content/images/image_list.h"

#include "engine/content/content_extension.h"
#include "engine/core/base/vector.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/objects/cos_put.h"

namespace tavex {

// The entry is allocated and zeroed before the guarded block so that, if installing the hooks,
// creating the list or appending raises, the failure handler can free it. Its fields are filled
// only after the append has returned its index.
uint32_t ImageListAppend(EngineDocument* document, CosObject* xobject, uint8_t maskFlag) {
  EngineContext* context = document->context;
  auto* entry = static_cast<ImageListEntry*>(EngineAlloc(context, sizeof(ImageListEntry)));
  *entry = ImageListEntry{nullptr, 0};
  const uint32_t index = EngineTry(
      context,
      [&] {
        ContentExtensionInstall(document);
        if (!document->images) document->images = PointerVectorNew(context, 1);
        return PointerVectorAppend(document->images, entry);
      },
      [&] { EngineFree(context, entry); });
  entry->xobject = xobject;
  entry->maskFlag = maskFlag;
  return index;
}

// Setting the list to null afterwards makes the count read 0 again, and a second call returns at
// once.
void ImageListFree(EngineDocument* document) {
  PointerVector* images = document->images;
  if (!images) return;
  for (uint32_t i = 0; i < images->count; ++i) EngineFree(document->context, images->items[i]);
  PointerVectorFree(images);
  document->images = nullptr;
}

uint32_t DocGetImageCount(const EngineDocument* document) {
  return document->images ? document->images->count : 0;
}

ImageListEntry* DocGetImage(EngineDocument* document, uint32_t index) {
  // A null list counts as 0, so before the first append every index raises. With 3 entries, index
  // 3 raises.
  if (index >= DocGetImageCount(document)) RaiseError(document->context, err::kOutOfBound);
  return static_cast<ImageListEntry*>(document->images->items[index]);
}

uint32_t DocAppendImage(const RasterImage* image, EngineDocument* document,
                        ImageCompression compression) {
  // The XObject is built before the list is touched, so a refused compression leaves the list
  // unchanged.
  CosObject* xobject = ImageMakeXObject(document, image, compression);
  return ImageListAppend(document, xobject, 0);
}

uint32_t DocAppendImageMask(const RasterImage* image, EngineDocument* document,
                            ImageCompression compression) {
  // The 1-component, 1-bit check comes before any object is made.
  if (image->components != 1 || image->bitsPerComponent != 1) {
    RaiseError(document->context, err::kColorImageAsMask);
  }
  const uint32_t index = DocAppendImage(image, document, compression);
  ImageListEntry* entry = DocGetImage(document, index);
  // The entry is appended as an ordinary image and flagged afterwards. DocAppendImageWithMask
  // requires this flag of its mask.
  entry->maskFlag = 1;
  CosDictPutOrFree(entry->xobject, kNameImageMask, CosNewBoolean(document, 0, 1));
  return index;
}

uint32_t DocAppendImageWithMask(const RasterImage* image, EngineDocument* document,
                                ImageCompression compression, uint32_t maskIndex) {
  const ImageListEntry* mask = DocGetImage(document, maskIndex);
  // Both checks come before the append, so a bad mask index adds nothing. The mask pointer stays
  // valid across the append because each entry is its own allocation and only the pointer array
  // grows.
  if (!mask->maskFlag) RaiseError(document->context, err::kNotValidMaskImage);
  const uint32_t index = DocAppendImage(image, document, compression);
  // An indirect value goes into the dictionary as a reference to it.
  CosObject* xobject = DocGetImage(document, index)->xobject;
  CosDictPut(xobject, WellKnownAtom(document->context, kNameMask), mask->xobject);
  return index;
}

}  // namespace tavex
