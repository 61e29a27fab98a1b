// The cross-reference table: registration, freeing, and the reachability
// walks of the savers.
#include "engine/core/objects/xref.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/owned.h"
#include "engine/core/document/document.h"
#include "engine/core/document/page_annots.h"
#include "engine/core/document/page_list.h"
#include "engine/core/objects/object_walker.h"

namespace tavex {
namespace {

void InitEntries(EngineDocument* document, uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to; ++i) {
    document->xrefTable[i] = XrefEntry{-1, 65535, kXrefFree, 0, 0, 0, 0, &document->nullObject};
  }
}

bool ValidTarget(const EngineDocument* document, uint32_t number) {
  return number > 0 && number < document->xrefCount;
}

// Marks and walks everything reachable from Root, Info and the page list's
// inherited attributes. onReached runs for every Reference met, after its
// target (when followed) has been marked.
template <class OnReached>
void WalkReachable(EngineDocument* document, uint8_t* marks, OnReached&& onReached) {
  ObjectWalker walker(document->context);
  auto follow = [&](CosObject* reference) -> CosObject* {
    const uint32_t number = reference->reference.number;
    CosObject* walkTarget = nullptr;
    if (ValidTarget(document, number) && !marks[number]) {
      marks[number] = 1;
      walkTarget = CosLoadIndirect(document, number);
    }
    onReached(reference);
    return walkTarget;
  };
  // Info is often reached from the catalog too; walked again, its
  // references would be renumbered twice.
  auto walkRootObject = [&](CosObject* object) {
    if (object == &document->nullObject) return;
    if (object->indirect && ValidTarget(document, object->number)) {
      if (marks[object->number]) return;
      marks[object->number] = 1;
    }
    walker.Walk(object, follow);
  };
  walkRootObject(document->root);
  walkRootObject(document->info);
  if (document->pageList) {
    for (uint32_t i = 0; i < document->pageList->count; ++i) {
      auto* entry = static_cast<PageListEntry*>(document->pageList->items[i]);
      if (entry->inherited == &document->nullObject) continue;
      walker.Walk(entry->inherited, [&](CosObject* reference) -> CosObject* {
        onReached(reference);
        return nullptr;
      });
    }
  }
}

// One mark byte per entry, all clear.
Owned<uint8_t> NewMarks(EngineDocument* document) {
  EngineContext* context = document->context;
  Owned<uint8_t> marks{context, static_cast<uint8_t*>(EngineAlloc(context, document->xrefCount))};
  std::memset(marks.get(), 0, document->xrefCount);
  return marks;
}

}  // namespace

void XrefEnsureCount(EngineDocument* document, uint32_t count) {
  if (count <= document->xrefCount) return;
  if (count > document->xrefCapacity) {
    uint32_t capacity = document->xrefCapacity;
    while (capacity < count) capacity = GrowCapacity(capacity);
    document->xrefTable = static_cast<XrefEntry*>(EngineRealloc(
        document->context, document->xrefTable, size_t{capacity} * sizeof(XrefEntry)));
    document->xrefCapacity = capacity;
  }
  InitEntries(document, document->xrefCount, count);
  document->xrefCount = count;
}

uint32_t XrefRegister(EngineDocument* document, CosObject* object) {
  // References to the file's own numbers may wait in objects not read yet;
  // a new object never takes such a number, not even one freed since.
  const uint32_t number = std::max(document->xrefCount, document->sourceNumbers);
  XrefEnsureCount(document, number + 1);
  XrefEntry& entry = document->xrefTable[number];
  entry.offset = -1;
  entry.generation = 0;
  entry.state = kXrefInUse;
  entry.loaded = 1;
  entry.object = object;
  if (object != &document->nullObject) {
    object->indirect = 1;
    object->number = number;
    object->generation = 0;
    object->parent = nullptr;
  }
  return number;
}

void XrefFreeEntry(EngineDocument* document, uint32_t number) {
  if (number < 1 || number >= document->xrefCount) return;
  XrefEntry& entry = document->xrefTable[number];
  CosObject* object = entry.object;
  entry.state = kXrefFree;
  entry.offset = -1;
  entry.loaded = 0;
  entry.embeddedFile = 0;
  entry.object = &document->nullObject;
  CosFree(object);
  // While the sections are read, a free row at the end may be one a newer
  // section freed: dropped, it would come back as an older section has it.
  if (document->readingTable) return;
  while (document->xrefCount > 1 && document->xrefTable[document->xrefCount - 1].state == kXrefFree) {
    --document->xrefCount;
  }
}

bool XrefIsNewNumber(const EngineDocument* document, uint32_t number) {
  return document->sourceNumbers != 0 && number >= document->sourceNumbers;
}

void XrefVoidNewNumberReferences(EngineDocument* document, CosObject* object) {
  auto voidReference = [&](CosObject* reference) -> CosObject* {
    if (XrefIsNewNumber(document, reference->reference.number)) {
      reference->reference.number = 0;
      reference->reference.generation = 0;
    }
    return nullptr;
  };
  if (object->kind == kCosReference) {
    voidReference(object);
    return;
  }
  ObjectWalker walker(document->context);
  walker.Walk(object, voidReference);
}

void XrefSealSourceNumbers(EngineDocument* document) {
  document->sourceNumbers = document->xrefCount;
  // What was read with the table (lengths of cross-reference streams, the
  // object streams holding them, the Encrypt dictionary) was read before
  // the file's numbers were known.
  for (uint32_t i = 1; i < document->xrefCount; ++i) {
    const XrefEntry& entry = document->xrefTable[i];
    if (entry.loaded) XrefVoidNewNumberReferences(document, entry.object);
  }
}

void XrefDeleteEntry(EngineDocument* document, uint32_t number) {
  if (number < 1 || number >= document->xrefCount) return;
  document->xrefTable[number].generation = 65535;
  XrefFreeEntry(document, number);
}

void XrefCollectGarbage(EngineDocument* document, uint32_t* liveCount) {
  Owned<uint8_t> marks = NewMarks(document);
  WalkReachable(document, marks.get(),
                [](CosObject* reference) { reference->reference.generation = 0; });
  uint32_t live = 0;
  for (uint32_t i = 1; i < document->xrefCount; ++i) {
    XrefEntry& entry = document->xrefTable[i];
    if (marks.get()[i]) {
      ++live;
    } else if (entry.state != kXrefFree || entry.loaded) {
      CosObject* object = entry.object;
      entry.state = kXrefFree;
      entry.loaded = 0;
      entry.object = &document->nullObject;
      CosFree(object);
    }
    entry.generation = 0;
    if (entry.object != &document->nullObject) entry.object->generation = 0;
  }
  if (liveCount) *liveCount = live;
}

void XrefRenumber(EngineDocument* document, const uint32_t* newNumbers) {
  EngineContext* context = document->context;
  const uint32_t count = document->xrefCount;
  if (count < 2) return;
  // Everything that can fail comes before the first change.
  Owned<uint8_t> marks = NewMarks(document);
  Owned<uint64_t> order{
      context, static_cast<uint64_t*>(EngineAlloc(context, size_t{count} * sizeof(uint64_t)))};
  if (!order.get()) RaiseError(context, err::kNotEnoughMemory);
  XrefEntry* table = document->xrefTable;
  WalkReachable(document, marks.get(), [&](CosObject* reference) {
    const uint32_t number = reference->reference.number;
    // A number past the table could be taken by the objects a writer adds
    // after the renumbering; 0 never is.
    reference->reference.number = ValidTarget(document, number) ? newNumbers[number] : 0;
    reference->reference.generation = 0;
  });
  // Sorted by new number, then by present number; afterwards slot i says
  // which entry moves to i.
  uint64_t* source = order.get();
  for (uint32_t i = 1; i < count; ++i) source[i] = uint64_t{newNumbers[i]} << 32 | i;
  std::sort(source + 1, source + count);
  for (uint32_t i = 1; i < count; ++i) source[i] &= 0xFFFFFFFFu;
  // The moves run along each cycle of the permutation, one spare entry each.
  for (uint32_t i = 1; i < count; ++i) {
    if (source[i] == i) continue;
    const XrefEntry spare = table[i];
    uint32_t to = i;
    for (;;) {
      const auto from = static_cast<uint32_t>(source[to]);
      source[to] = to;
      if (from == i) {
        table[to] = spare;
        break;
      }
      table[to] = table[from];
      to = from;
    }
  }
  for (uint32_t i = 1; i < count; ++i) {
    XrefEntry& entry = table[i];
    if (entry.state == kXrefFree || entry.object == &document->nullObject) continue;
    entry.object->number = i;
    entry.object->generation = 0;
  }
  // Every object is loaded and numbered anew: none is read from the file
  // again, and the numbers are the save's.
  document->sourceNumbers = 0;
  PageAnnotsDropCount(document);
}

void CosCountReferences(EngineDocument* document, uint32_t& counter, uint32_t number) {
  Owned<uint8_t> marks = NewMarks(document);
  ObjectWalker walker(document->context);
  if (document->root == &document->nullObject) return;
  if (document->root->indirect && ValidTarget(document, document->root->number)) {
    marks.get()[document->root->number] = 1;
  }
  walker.Walk(document->root, [&](CosObject* reference) -> CosObject* {
    const uint32_t target = reference->reference.number;
    if (target == number) ++counter;
    if (!ValidTarget(document, target) || marks.get()[target]) return nullptr;
    marks.get()[target] = 1;
    return CosLoadIndirect(document, target);
  });
}

}  // namespace tavex
