// The numbering walks of the linearized writer. The new numbers go into the
// entries' new-number field (0 = not yet numbered); the entries' mark field
// serves as the walks' visit tag. The walks keep their pending objects on
// the heap, so the depth of a file's object graph costs no stack.
#include "engine/core/save/lin_numbering_detail.h"

#include "engine/core/document/document.h"
#include "engine/core/document/page_list.h"
#include "engine/core/base/vector.h"
#include "engine/core/objects/xref.h"

namespace tavex {
namespace {

// Free entries take this number so that renumbering sorts them last, where
// trimming drops them.
constexpr uint32_t kFreeNumber = 2147483647;

bool Numberable(const EngineDocument* document, uint32_t number) {
  return number > 0 && number < document->xrefCount &&
         document->xrefTable[number].state != kXrefFree;
}

void NumberEntry(EngineDocument* document, SaveTable& table, uint32_t number,
                 uint32_t& counter) {
  if (!Numberable(document, number)) return;
  uint32_t& newNumber = table.NewNumber(number);
  if (newNumber == 0) newNumber = counter++;
}

bool ListHas(EngineContext* context, const LinNameList& list, Atom name) {
  for (uint32_t i = 0; i < list.count; ++i) {
    if (WellKnownAtom(context, list.names[i]) == name) return true;
  }
  return false;
}

bool PassesFilter(EngineContext* context, const LinKeyFilter& filter, Atom key) {
  const bool listed = ListHas(context, filter.keys, key);
  return filter.mode == kLinKeysOnly ? listed : !listed;
}

bool HasListedType(EngineContext* context, CosObject* object, const LinNameList& types) {
  if (object->kind != kCosDict || types.count == 0) return false;
  CosObject* type = CosDictGet(object, WellKnownAtom(context, kNameType));
  return type->kind == kCosName && ListHas(context, types, type->name);
}

enum WalkAction : uint8_t {
  kWalkObject,         // a reference to visit or a container to walk
  kNumberDictValues,   // number the references among a dictionary's values
};

struct WalkItem {
  CosObject* object;
  WalkAction action;
};

class NumberWalker {
 public:
  NumberWalker(EngineDocument* document, SaveTable& table, uint32_t& counter, uint32_t visitTag,
               const LinKeyFilter& keys, const LinNameList& types, bool annots)
      : document_(document),
        table_(table),
        context_(document->context),
        counter_(counter),
        visitTag_(visitTag),
        keys_(keys),
        types_(types),
        annots_(annots),
        stack_(ElementVectorNew(document->context, sizeof(WalkItem), 0)) {}
  ~NumberWalker() { ElementVectorFree(stack_); }

  void Walk(CosObject* start) {
    Push(start, kWalkObject);
    while (stack_->count > 0) {
      const WalkItem item = *static_cast<WalkItem*>(ElementVectorAt(stack_, --stack_->count));
      if (item.action == kNumberDictValues) {
        NumberValues(item.object);
      } else if (item.object->kind == kCosReference) {
        Visit(item.object->reference.number);
      } else {
        PushChildren(item.object);
      }
    }
  }

 private:
  void Push(CosObject* object, WalkAction action) {
    if (action == kWalkObject && !(object->kind & kCosRefOrContainer)) return;
    const WalkItem item{object, action};
    ElementVectorAppend(stack_, &item);
  }

  // A reference met in the walk: checked when it comes off the stack, so
  // the order equals a depth-first walk in key order.
  void Visit(uint32_t number) {
    if (!Numberable(document_, number)) return;
    CosObject* target = CosLoadIndirect(document_, number);
    if (HasListedType(context_, target, types_)) return;
    uint32_t& newNumber = table_.NewNumber(number);
    if (newNumber == 0) {
      newNumber = counter_++;
      PushChildren(target);
      return;
    }
    uint32_t& mark = table_.Mark(number);
    if (visitTag_ == 0 || mark == visitTag_ || !(target->kind & kCosContainer)) return;
    mark = visitTag_;
    PushChildren(target);
  }

  void NumberValues(CosObject* dict) {
    for (uint32_t i = 0; i < dict->dict.count; ++i) {
      CosObject* value = dict->dict.entries[i].value;
      if (value->kind == kCosReference) NumberEntry(document_, table_, value->reference.number, counter_);
    }
  }

  // Children go on the stack last first, so they come off in order.
  void PushChildren(CosObject* container) {
    if (container->kind == kCosStream) container = container->stream.dict;
    if (container->kind == kCosArray) {
      for (uint32_t i = container->array.count; i-- > 0;) {
        Push(container->array.items[i], kWalkObject);
      }
      return;
    }
    if (container->kind != kCosDict) return;
    const Atom resourcesKey = WellKnownAtom(context_, kNameResources);
    for (uint32_t i = container->dict.count; i-- > 0;) {
      const CosDictEntry& entry = container->dict.entries[i];
      if (!PassesFilter(context_, keys_, entry.key)) continue;
      if (annots_ && entry.key == resourcesKey) {
        CosObject* resources = CosDictGet(container, resourcesKey);
        if (resources->kind == kCosDict) Push(resources, kNumberDictValues);
      } else {
        Push(entry.value, kWalkObject);
      }
    }
  }

  EngineDocument* document_;
  SaveTable& table_;
  EngineContext* context_;
  uint32_t& counter_;
  uint32_t visitTag_;
  const LinKeyFilter& keys_;
  const LinNameList& types_;
  bool annots_;
  ElementVector* stack_;
};

constexpr LinNameList kNoTypes{nullptr, 0};

template <size_t N>
constexpr LinNameList Names(const WellKnownName (&names)[N]) {
  return LinNameList{names, N};
}

constexpr WellKnownName kPageTypes[] = {kNamePage, kNamePages};
constexpr WellKnownName kPageType[] = {kNamePage};
constexpr WellKnownName kOutlineKeys[] = {kNameFirst, kNameLast, kNameNext, kNamePrev, kNameA};
constexpr WellKnownName kThreadSkippedKeys[] = {kNameF, kNameI};
constexpr WellKnownName kThreadInfoKey[] = {kNameI};
constexpr WellKnownName kBeadSkippedKeys[] = {kNameP};
constexpr WellKnownName kFontProgramKeys[] = {kNameFontFile, kNameFontFile2, kNameFontFile3};
constexpr WellKnownName kPageSkippedKeys[] = {kNameThumb, kNameParent, kNameResources};
constexpr WellKnownName kPagesKey[] = {kNamePages};

CosObject* PageAt(EngineDocument* document, uint32_t index) {
  return static_cast<PageListEntry*>(document->pageList->items[index])->page;
}

struct Numbering {
  EngineDocument* document;
  SaveTable& table;
  EngineContext* context;
  CosObject* catalog;
  uint32_t counter = 1;

  Atom Key(WellKnownName name) const { return WellKnownAtom(context, name); }
  CosObject* Raw(CosObject* dict, WellKnownName name) const { return CosDictGetRaw(dict, Key(name)); }
  CosObject* Resolved(CosObject* dict, WellKnownName name) const { return CosDictGet(dict, Key(name)); }

  void Number(CosObject* object) {
    if (object->indirect) NumberEntry(document, table, object->number, counter);
  }
  void Walk(CosObject* object, uint32_t visitTag, const LinKeyFilter& keys) {
    LinNumberWalk(document, table, object, counter, visitTag, keys);
  }
  void WalkTyped(CosObject* object, const LinNameList& types, const LinKeyFilter& keys) {
    LinNumberWalkTyped(document, table, object, counter, types, keys);
  }
  void Outlines() {
    Walk(Raw(catalog, kNameOutlines), 0, {Names(kOutlineKeys), kLinKeysOnly});
  }
  void PageBody(CosObject* page) {
    WalkTyped(page, Names(kPageTypes), {Names(kPageSkippedKeys), kLinKeysExcept});
  }

  void FirstPage(CosObject* page) {
    WalkTyped(Raw(page, kNameAnnots), Names(kPageType), kLinAllKeys);
    Walk(Raw(page, kNameB), 0, {Names(kBeadSkippedKeys), kLinKeysExcept});
    Walk(Raw(page, kNameResources), 0, {Names(kFontProgramKeys), kLinKeysExcept});
    PageBody(page);
    // Now the font programs, which the first walk held back.
    Walk(Raw(page, kNameResources), counter, kLinAllKeys);
  }

  uint32_t LaterPage(CosObject* page) {
    const uint32_t start = counter;
    Number(page);
    Walk(Raw(page, kNameB), 0, {Names(kBeadSkippedKeys), kLinKeysExcept});
    LinNumberRef(document, table, page, Key(kNameAnnots), counter);
    LinNumberAnnots(document, table, Resolved(page, kNameAnnots), counter, Names(kPageTypes));
    LinNumberRef(document, table, page, Key(kNameResources), counter);
    CosObject* resources = Resolved(page, kNameResources);
    if (resources->kind == kCosDict) {
      for (uint32_t i = 0; i < resources->dict.count; ++i) {
        LinNumberRef(document, table, resources, resources->dict.entries[i].key, counter);
      }
    }
    Walk(Raw(page, kNameContents), 0, kLinAllKeys);
    PageBody(page);
    return counter - start;
  }

  void SharedGroup(CosObject* page) {
    Walk(Resolved(page, kNameResources), counter, kLinAllKeys);
    CosObject* annots = Resolved(page, kNameAnnots);
    if (annots->kind != kCosArray) return;
    for (uint32_t i = 0; i < annots->array.count; ++i) {
      WalkTyped(CosArrayGetRaw(annots, i), Names(kPageType), kLinAllKeys);
    }
  }
};

}  // namespace

void LinNumberRef(EngineDocument* document, SaveTable& table, CosObject* dict, Atom key,
                  uint32_t& counter) {
  CosObject* value = CosDictGetRaw(dict, key);
  if (value->kind == kCosReference) NumberEntry(document, table, value->reference.number, counter);
}

void LinNumberWalk(EngineDocument* document, SaveTable& table, CosObject* object,
                   uint32_t& counter, uint32_t visitTag, const LinKeyFilter& keys) {
  NumberWalker(document, table, counter, visitTag, keys, kNoTypes, false).Walk(object);
}

void LinNumberWalkTyped(EngineDocument* document, SaveTable& table, CosObject* object,
                        uint32_t& counter, const LinNameList& types, const LinKeyFilter& keys) {
  NumberWalker(document, table, counter, 0, keys, types, false).Walk(object);
}

void LinNumberAnnots(EngineDocument* document, SaveTable& table, CosObject* annots,
                     uint32_t& counter, const LinNameList& types) {
  NumberWalker(document, table, counter, 0, kLinAllKeys, types, true).Walk(annots);
}

void LinCountThumbRefs(EngineDocument* document, SaveTable& table) {
  table.ClearMarks();
  const Atom thumbKey = WellKnownAtom(document->context, kNameThumb);
  for (uint32_t i = 0; i < document->pageList->count; ++i) {
    CosObject* thumb = CosDictGetRaw(PageAt(document, i), thumbKey);
    if (thumb->kind != kCosReference) continue;
    const uint32_t number = thumb->reference.number;
    if (number > 0 && number < document->xrefCount) ++table.Mark(number);
  }
}

CosObject* LinNumberObjects(EngineDocument* document, CosObject* linearizationDict,
                            CosObject* encryptDict, LinLayout* layout) {
  EngineContext* context = document->context;
  SaveTable& table = *layout->table;
  Numbering n{document, table, context, document->root};
  CosObject* catalog = document->root;
  const uint32_t pageCount = document->pageList->count;
  CosObject* firstPage = PageAt(document, 0);

  n.Number(linearizationDict);
  n.Number(catalog);
  LinNumberRef(document, table, catalog, n.Key(kNameViewerPreferences), n.counter);
  LinNumberRef(document, table, catalog, n.Key(kNamePageMode), n.counter);
  CosObject* pageMode = n.Resolved(catalog, kNamePageMode);
  const bool outlinesFirst =
      pageMode->kind == kCosName && pageMode->name == n.Key(kNameUseOutlines);
  n.Walk(n.Raw(catalog, kNameThreads), 0, {Names(kThreadSkippedKeys), kLinKeysExcept});
  LinNumberRef(document, table, catalog, n.Key(kNameOpenAction), n.counter);
  LinNumberRef(document, table, catalog, n.Key(kNameAcroForm), n.counter);
  if (encryptDict) n.Number(encryptDict);
  CosObject* hintStream = CosNewStream(document, 1, 4);
  n.Number(hintStream);
  n.Number(firstPage);
  if (outlinesFirst) n.Outlines();

  n.FirstPage(firstPage);
  const uint32_t firstPageEnd = n.counter - 1;
  layout->pages[0].objectCount = firstPageEnd - table.NewNumber(firstPage->number) + 1;

  for (uint32_t i = 1; i < pageCount; ++i) {
    layout->pages[i].objectCount = n.LaterPage(PageAt(document, i));
  }

  const uint32_t sharedStart = n.counter;
  for (uint32_t i = 1; i < pageCount; ++i) n.SharedGroup(PageAt(document, i));
  layout->sharedCount = n.counter - sharedStart;

  n.Walk(n.Raw(catalog, kNamePages), 0, {Names(kPagesKey), kLinKeysOnly});
  LinCountThumbRefs(document, table);
  for (uint32_t i = 1; i < pageCount; ++i) {
    CosObject* thumb = n.Raw(PageAt(document, i), kNameThumb);
    n.Walk(thumb, 0, kLinAllKeys);
    n.Walk(thumb, n.counter, kLinAllKeys);
  }
  if (!outlinesFirst) n.Outlines();
  n.Walk(n.Resolved(catalog, kNameThreads), 0, {Names(kThreadInfoKey), kLinKeysOnly});
  n.Walk(n.Raw(catalog, kNameDests), 0, kLinAllKeys);
  n.Walk(n.Raw(catalog, kNameNames), 0, kLinAllKeys);
  if (document->info->kind == kCosDict) n.Number(document->info);
  n.Walk(n.Resolved(catalog, kNameAcroForm), 0, kLinAllKeys);

  uint32_t* newNumbers = table.NewNumbers(document);
  for (uint32_t i = 1; i < document->xrefCount; ++i) {
    uint32_t& newNumber = newNumbers[i];
    if (document->xrefTable[i].state == kXrefFree) {
      newNumber = kFreeNumber;
    } else if (newNumber == 0) {
      newNumber = n.counter++;
    }
  }

  // The first-page section moves to the top of the numbers, the rest down.
  const uint32_t last = n.counter - 1;
  const uint32_t mainCount = last - firstPageEnd;
  for (uint32_t i = 1; i < document->xrefCount; ++i) {
    uint32_t& number = newNumbers[i];
    if (number == kFreeNumber) continue;
    number = number <= firstPageEnd ? number + mainCount : number - firstPageEnd;
  }
  XrefRenumber(document, newNumbers);
  DocTrimXref(document);

  layout->firstPageObject = firstPage->number;
  layout->lastNumber = last;
  layout->mainCount = mainCount;
  layout->sharedStart = sharedStart - firstPageEnd;
  layout->hintNumber = hintStream->number;
  layout->pageCount = pageCount;
  return hintStream;
}

}  // namespace tavex
