// Repairs article threads before a linearized save, so that each bead names
// its thread and each page lists its beads.
#include "engine/core/document/document.h"
#include "engine/core/base/owned.h"
#include "engine/core/objects/cos_put.h"
#include "engine/core/save/lin_numbering_detail.h"

namespace tavex {
namespace {

// The indirect dictionary a reference names, or null.
CosObject* IndirectDict(EngineDocument* document, CosObject* value) {
  // Only a reference whose number lies between 1 and the table's end is loaded, so a direct
  // dictionary or an out-of-range number yields null without a load.
  if (value->kind != kCosReference) return nullptr;
  const uint32_t number = value->reference.number;
  if (number == 0 || number >= document->xrefCount) return nullptr;
  CosObject* object = CosLoadIndirect(document, number);
  return object->kind == kCosDict ? object : nullptr;
}

// Compares object numbers only, ignoring generation; direct items never match.
bool ArrayHasReference(CosObject* array, uint32_t number) {
  for (uint32_t i = 0; i < CosArrayCount(array); ++i) {
    CosObject* item = CosArrayGetRaw(array, i);
    if (item->kind == kCosReference && item->reference.number == number) return true;
  }
  return false;
}

void AddBeadToPage(EngineDocument* document, CosObject* page, CosObject* bead) {
  EngineContext* context = document->context;
  const Atom beadsKey = WellKnownAtom(context, kNameB);
  CosObject* beads = CosDictGet(page, beadsKey);
  // A missing B, or a B that is not an array, is replaced by a new empty array before the bead is
  // added.
  if (beads->kind != kCosArray) {
    beads = CosNewArray(document, 0, 1);
    CosDictPutOrFree(page, beadsKey, beads);
  }
  // The page may already list the bead, so it is appended only when absent.
  if (ArrayHasReference(beads, bead->number)) return;
  CosArrayAppendOrFree(beads, CosNewReference(document, bead->number, bead->generation));
}

}  // namespace

void LinRepairThreads(EngineDocument* document) {
  EngineContext* context = document->context;
  CosObject* threads = CosDictGet(document->root, WellKnownAtom(context, kNameThreads));
  if (threads->kind != kCosArray) return;
  const Atom threadKey = WellKnownAtom(context, kNameT);
  const Atom pageKey = WellKnownAtom(context, kNameP);
  const Atom nextKey = WellKnownAtom(context, kNameN);
  const Atom pageType = WellKnownAtom(context, kNamePage);
  const Atom typeKey = WellKnownAtom(context, kNameType);

  // A bead visited once is never visited again, so no chain of N links,
  // however it loops, can keep the walk going.
  auto* visited = static_cast<uint8_t*>(EngineAlloc(context, document->xrefCount));
  Owned<uint8_t> visitedOwner{context, visited};
  // One flag per table entry, shared by all threads, so a bead is handled at most once across the
  // whole walk.
  for (uint32_t i = 0; i < document->xrefCount; ++i) visited[i] = 0;

  for (uint32_t t = 0; t < CosArrayCount(threads); ++t) {
    CosObject* thread = IndirectDict(document, CosArrayGetRaw(threads, t));
    if (!thread) continue;
    CosObject* bead = IndirectDict(document, CosDictGetRaw(thread, WellKnownAtom(context, kNameF)));
    while (bead && bead->number < document->xrefCount && !visited[bead->number]) {
      visited[bead->number] = 1;
      CosObject* owner = CosDictGetRaw(bead, threadKey);
      // T is rewritten only when it does not already reference this thread. A bead reachable from
      // two threads keeps the first thread's number, since the second walk stops at it.
      if (owner->kind != kCosReference || owner->reference.number != thread->number) {
        CosDictPutOrFree(bead, threadKey,
                         CosNewReference(document, thread->number, thread->generation));
      }
      CosObject* page = IndirectDict(document, CosDictGetRaw(bead, pageKey));
      if (page) {
        CosObject* type = CosDictGet(page, typeKey);
        // Only a dictionary typed Page gains the bead in its B array.
        if (type->kind == kCosName && type->name == pageType) AddBeadToPage(document, page, bead);
      }
      // The chain ends when N is missing or not an in-range reference to a dictionary, or when it
      // leads back to a visited bead, as a ring's last bead returning to F does.
      bead = IndirectDict(document, CosDictGetRaw(bead, nextKey));
    }
  }
}

}  // namespace tavex
