// Parsing every object a document's table gives, for a reader that must
// know the whole file reads, not only what its pages reach.
#include "engine/core/document/document.h"

namespace tavex {
namespace {

// Calls parse for each number that is not free. The bound is read again
// each time: taking an object stream apart frees its own entry, and free
// entries at the end of the table are trimmed.
template <class Parse>
void ForEachEntry(EngineDocument* document, Parse&& parse) {
  for (uint32_t number = 1; number < document->xrefCount; ++number) {
    if (document->xrefTable[number].state == kXrefFree) continue;
    parse(number);
  }
}

}  // namespace

void DocParseAllObjects(EngineDocument* document) {
  ForEachEntry(document, [&](uint32_t number) {
    // An entry in use whose object is not where the table says: a reader
    // finds nothing, or another object, there.
    if (!CosParseIndirect(document, number)) RaiseError(document->context, err::kCorruptedFile);
  });
}

void DocVisitAllObjects(EngineDocument* document, ObjectVisitor visitor) {
  EngineContext* context = document->context;
  ForEachEntry(document, [&](uint32_t number) {
    EngineRecover(
        context, [&] { CosParseIndirect(document, number, visitor); },
        [&](ErrorCode code) {
          if ((code >> 16) != kCosObjectLevel) RaiseError(context, code);
        });
  });
}

}  // namespace tavex
