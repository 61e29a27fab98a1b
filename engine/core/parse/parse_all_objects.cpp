// Parsing every object a document's table gives, for a reader that must
// know the whole file reads, not only what its pages reach.
#include "engine/core/document/document.h"

namespace tavex {

void DocParseAllObjects(EngineDocument* document) {
  // The bound is read again each time: taking an object stream apart frees
  // its own entry, and free entries at the end of the table are trimmed.
  for (uint32_t number = 1; number < document->xrefCount; ++number) {
    if (document->xrefTable[number].state == kXrefFree) continue;
    // An entry in use whose object is not where the table says: a reader
    // finds nothing, or another object, there.
    if (!CosParseIndirect(document, number)) RaiseError(document->context, err::kCorruptedFile);
  }
}

}  // namespace tavex
