// Internals shared by the page operations.
#pragma once

#include <cstdint>

#include "engine/core/document/document.h"
#include "engine/core/document/page_list.h"

namespace tavex {

// The page-list entry of the page; builds the list when absent and raises 7
// for an index not below the page count.
inline PageListEntry* PageEntryAt(EngineDocument* document, uint32_t page) {
  DocGetPageDict(document, page);
  return static_cast<PageListEntry*>(document->pageList->items[page]);
}

// The page dictionary; anything else raises 0x10011.
inline CosObject* PageDictAt(EngineDocument* document, uint32_t page) {
  CosObject* dict = DocGetPageDict(document, page);
  if (dict->kind != kCosDict) RaiseError(document->context, err::kIllegalCosObject);
  return dict;
}

}  // namespace tavex
