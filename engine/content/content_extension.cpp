// The content layer's document hooks: release frees the image list.
#include "engine/content/content_extension.h"

#include "engine/content/images/image_list.h"

namespace tavex {
namespace {

void ReleaseContent(EngineDocument* document) { ImageListFree(document); }

}  // namespace

void ContentExtensionInstall(EngineDocument* document) {
  DocumentExtension& installed = document->extensions[kLayerContent];
  if (installed.release == &ReleaseContent) return;
  DocumentExtension extension{};
  extension.release = &ReleaseContent;
  DocInstallExtension(document, kLayerContent, extension);
}

}  // namespace tavex
