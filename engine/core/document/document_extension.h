// How the layers above the core keep their state with a document. The core
// never calls up: a higher layer installs its hooks when it first adds
// something to a document (an image, a font, a form field, a signature), and
// the core's save and release paths reach that layer only through them.
#pragma once

#include <cstdint>

namespace tavex {

struct EngineDocument;
struct EngineStream;

// The layers, in the order their save hooks run: fonts are embedded before
// the form fields that use them are written.
enum DocumentLayer : uint32_t {
  kLayerContent = 0,
  kLayerForms = 1,
  kLayerSigning = 2,
  kLayerCount = 3,
};

struct DocumentExtension {
  // Runs at the start of every save, before the writer is chosen; may raise.
  void (*prepareSave)(EngineDocument* document);
  // Writes the whole signed file in place of the ordinary writers while
  // the document's signOnSave flag is set; may raise.
  void (*writeSigned)(EngineDocument* document, EngineStream* output);
  // Frees everything the layer keeps with the document; never raises.
  void (*release)(EngineDocument* document);
};

// Installs the layer's hooks; the same layer installing again replaces them.
void DocInstallExtension(EngineDocument* document, DocumentLayer layer,
                         const DocumentExtension& extension);

}  // namespace tavex
