// A page's place in the document's logical structure.
#include "engine/core/base/atoms.h"
#include "engine/core/document/pages.h"
#include "engine/core/document/pages_detail.h"

namespace tavex {

// A page counts as tagged when its own dictionary holds a non-null StructParents, or otherwise
// when the root is a dictionary whose StructTreeRoot is not null, whichever page is asked about.
bool PageIsTagged(EngineDocument* document, uint32_t page) {
  CosObject* dict = PageDictAt(document, page);
  EngineContext* context = document->context;
  if (CosDictGet(dict, AtomFromString(context, "StructParents"))->kind != kCosNull) return true;
  return document->root->kind == kCosDict &&
         CosDictGet(document->root, AtomFromString(context, "StructTreeRoot"))->kind != kCosNull;
}

}  // namespace tavex
