// Giving a page whose Annots array is shared an array of its own before an
// annotation is added to it.
#include "engine/core/document/page_annots.h"

#include <cstring>

#include "engine/core/base/owned.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/document/document.h"
#include "engine/core/objects/cos_put.h"
#include "engine/core/objects/object_walker.h"

namespace tavex {

// How many references to each object number the document's objects hold.
struct AnnotsReferenceCount {
  // One count for each number below counted, the size of the table when
  // the count was made; held in the same block, after the record.
  uint32_t* references;
  uint32_t counted;
};

namespace {

// Who names what is read from every object of the file, not only those the
// pages reach: one not loaded yet names the array as much. Objects are
// parsed, not loaded (a loaded one is taken as it stands now); one that
// does not read names nothing any reader follows.
void CountReferences(EngineDocument* document, AnnotsReferenceCount& count) {
  struct Tally {
    ObjectWalker walker;
    AnnotsReferenceCount& count;

    static void Visit(void* user, CosObject* object) {
      Tally& tally = *static_cast<Tally*>(user);
      tally.walker.Walk(object, [&](CosObject* reference) -> CosObject* {
        const uint32_t number = reference->reference.number;
        if (number < tally.count.counted) ++tally.count.references[number];
        return nullptr;
      });
    }
  } tally{ObjectWalker(document->context), count};
  DocVisitAllObjects(document, ObjectVisitor{&Tally::Visit, &tally});
}

// The count, made anew when it has not seen number.
AnnotsReferenceCount& CountCovering(EngineDocument* document, uint32_t number) {
  AnnotsReferenceCount* count = document->annotsReferences;
  if (count && number < count->counted) return *count;
  PageAnnotsDropCount(document);
  EngineContext* context = document->context;
  const uint32_t size = document->xrefCount;
  auto* made = static_cast<AnnotsReferenceCount*>(
      EngineAlloc(context, sizeof(AnnotsReferenceCount) + size_t{size} * sizeof(uint32_t)));
  if (!made) RaiseError(context, err::kNotEnoughMemory);
  Owned<AnnotsReferenceCount> guard{context, made};
  made->references = reinterpret_cast<uint32_t*>(made + 1);
  made->counted = size;
  std::memset(made->references, 0, size_t{size} * sizeof(uint32_t));
  // Only a finished count is kept.
  CountReferences(document, *made);
  document->annotsReferences = guard.Release();
  return *made;
}

}  // namespace

CosObject* PageAnnotsToAppendTo(CosObject* page) {
  EngineDocument* document = page->document;
  const Atom key = WellKnownAtom(document->context, kNameAnnots);
  CosObject* annots = CosDictGet(page, key);
  if (annots->kind != kCosArray) {
    annots = CosNewArray(document, 0, 1);
    CosDictPutOrFree(page, key, annots);
    return annots;
  }
  if (!annots->indirect) return annots;
  uint32_t& references = CountCovering(document, annots->number).references[annots->number];
  if (references <= 1) return annots;
  CosObject* own = CosCopy(document, annots);
  CosDictPutOrFree(page, key, own);
  --references;
  return own;
}

void PageAnnotsDropCount(EngineDocument* document) {
  AnnotsReferenceCount* count = document->annotsReferences;
  if (!count) return;
  EngineFree(document->context, count);
  document->annotsReferences = nullptr;
}

}  // namespace tavex
