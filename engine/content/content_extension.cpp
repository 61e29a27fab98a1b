// The content layer's document hooks: prepareSave embeds the fonts in use,
// release frees the image and font lists.
#include "engine/content/content_extension.h"

#include "engine/content/fonts/document_fonts.h"
#include "engine/content/images/image_list.h"

namespace tavex {
namespace {

void ReleaseContent(EngineDocument* document) {
  ImageListFree(document);
  DocFontsFree(document);
}

}  // namespace

void ContentExtensionInstall(EngineDocument* document) {
  DocumentExtension& installed = document->extensions[kLayerContent];
  if (installed.release == &ReleaseContent) return;
  DocumentExtension extension{};
  extension.prepareSave = &DocEmbedFonts;
  extension.release = &ReleaseContent;
  DocInstallExtension(document, kLayerContent, extension);
}

}  // namespace tavex
