// Numbering for the linearized writer. Which part an object goes to comes
// from who uses it (lin_uses); the order within a part comes from walks in
// the order a viewer needs the objects. The new numbers go into the save's
// table (0 = not yet numbered). The walks keep their pending objects on the
// heap, so the depth of a file's object graph costs no stack.
#include "engine/core/save/lin_numbering_detail.h"

#include "engine/core/base/vector.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/document/document.h"
#include "engine/core/document/page_list.h"
#include "engine/core/objects/xref.h"
#include "engine/core/save/lin_uses_detail.h"

namespace tavex {
namespace {

// Free entries take this number so that renumbering sorts them last, where
// trimming drops them.
constexpr uint32_t kFreeNumber = 2147483647;

constexpr uint32_t Parts(LinPart part) { return 1u << part; }
constexpr uint32_t kAnyPart = ~0u;

enum KeyMode : uint8_t {
  kKeysOnly,    // follow only the listed keys
  kKeysExcept,  // follow every key but the listed ones
};

struct KeyFilter {
  const WellKnownName* names;
  uint32_t count;
  KeyMode mode;
};

constexpr KeyFilter kAllKeys{nullptr, 0, kKeysExcept};

template <size_t N>
constexpr KeyFilter Only(const WellKnownName (&names)[N]) {
  return KeyFilter{names, N, kKeysOnly};
}
template <size_t N>
constexpr KeyFilter Except(const WellKnownName (&names)[N]) {
  return KeyFilter{names, N, kKeysExcept};
}

constexpr WellKnownName kThreadLinks[] = {kNameF, kNameI};
constexpr WellKnownName kPagesKey[] = {kNamePages};

bool PassesFilter(EngineContext* context, const KeyFilter& filter, Atom key) {
  bool listed = false;
  for (uint32_t i = 0; i < filter.count && !listed; ++i) {
    listed = WellKnownAtom(context, filter.names[i]) == key;
  }
  return filter.mode == kKeysOnly ? listed : !listed;
}

CosObject* PageAt(EngineDocument* document, uint32_t index) {
  return static_cast<PageListEntry*>(document->pageList->items[index])->page;
}

struct Numbering {
  EngineDocument* document;
  SaveTable& table;
  const LinUses& uses;
  EngineContext* context;
  CosObject* catalog;
  uint32_t counter = 1;

  Atom Key(WellKnownName name) const { return WellKnownAtom(context, name); }
  CosObject* Raw(CosObject* dict, WellKnownName name) const { return CosDictGetRaw(dict, Key(name)); }
  CosObject* Resolved(CosObject* dict, WellKnownName name) const { return CosDictGet(dict, Key(name)); }

  // Numbers entry number when it is in use, still open and in one of parts.
  bool Take(uint32_t number, uint32_t parts) {
    if (number == 0 || number >= document->xrefCount) return false;
    if (document->xrefTable[number].state == kXrefFree) return false;
    if (!(parts & Parts(uses.PartOf(number)))) return false;
    uint32_t& newNumber = table.NewNumber(number);
    if (newNumber != 0) return false;
    newNumber = counter++;
    return true;
  }

  void Number(CosObject* object) {
    if (object->indirect) Take(object->number, kAnyPart);
  }

  // Numbers what from reaches through objects it numbers: a reference
  // taken is walked on, one already numbered or of another part ends the
  // path there. keys filters the entries of every dictionary on the way.
  void Walk(CosObject* from, const KeyFilter& keys, uint32_t parts) {
    ScopedPointerVector stack(context);
    auto push = [&](CosObject* object) {
      if (object->kind & kCosRefOrContainer) PointerVectorAppend(&stack.vector, object);
    };
    push(from);
    while (stack.vector.count > 0) {
      auto* object = static_cast<CosObject*>(stack.vector.items[--stack.vector.count]);
      if (object->kind == kCosReference) {
        const uint32_t number = object->reference.number;
        if (!Take(number, parts)) continue;
        object = CosLoadIndirect(document, number);
      }
      if (object->kind == kCosStream) object = object->stream.dict;
      if (object->kind == kCosArray) {
        for (uint32_t i = object->array.count; i-- > 0;) push(object->array.items[i]);
      } else if (object->kind == kCosDict) {
        for (uint32_t i = object->dict.count; i-- > 0;) {
          const CosDictEntry& entry = object->dict.entries[i];
          if (PassesFilter(context, keys, entry.key)) push(entry.value);
        }
      }
    }
  }

  // The objects of parts that page reaches, in the order its walk met them;
  // returns how many were numbered.
  uint32_t NumberReached(uint32_t page, uint32_t parts) {
    const uint32_t start = counter;
    uint32_t count = 0;
    const uint32_t* reached = uses.Reached(page, &count);
    for (uint32_t i = 0; i < count; ++i) Take(reached[i], parts);
    return counter - start;
  }

  // The Outlines dictionary, then everything only the outlines reach.
  void Outlines(LinLayout* layout) {
    CosObject* outlines = Raw(catalog, kNameOutlines);
    if (outlines->kind != kCosReference) return;
    const uint32_t start = counter;
    Walk(outlines, kAllKeys, Parts(kLinPartOutlines));
    if (counter == start || table.NewNumber(outlines->reference.number) != start) return;
    layout->outlineStart = start;
    layout->outlineCount = counter - start;
  }

  // What a thread reaches through its beads (F) and its information (I).
  void ThreadLinks(uint32_t parts) {
    CosObject* threads = Resolved(catalog, kNameThreads);
    if (threads->kind != kCosArray) return;
    for (uint32_t i = 0; i < threads->array.count; ++i) {
      CosObject* thread = CosArrayGet(threads, i);
      if (thread->kind != kCosDict) continue;
      Walk(Raw(thread, kNameF), kAllKeys, parts);
      Walk(Raw(thread, kNameI), kAllKeys, parts);
    }
  }

  // Each later page's list of the first-page and shared objects it uses, in
  // final numbers.
  void FillSharedLists(LinLayout* layout, const uint32_t* newNumbers, bool outlinesFirst) {
    uint32_t parts = Parts(kLinPartFirstPage) | Parts(kLinPartShared);
    if (outlinesFirst) parts |= Parts(kLinPartOutlines);
    for (uint32_t page = 1; page < layout->pageCount; ++page) {
      uint32_t count = 0;
      const uint32_t* reached = uses.Reached(page, &count);
      LinPageRecord& record = layout->pages[page];
      for (uint32_t i = 0; i < count; ++i) {
        if (parts & Parts(uses.PartOf(reached[i]))) ++record.sharedCount;
      }
      if (record.sharedCount == 0) continue;
      record.shared = static_cast<uint32_t*>(
          EngineAlloc(context, size_t{record.sharedCount} * sizeof(uint32_t)));
      if (!record.shared) RaiseError(context, err::kNotEnoughMemory);
      uint32_t filled = 0;
      for (uint32_t i = 0; i < count; ++i) {
        if (parts & Parts(uses.PartOf(reached[i]))) record.shared[filled++] = newNumbers[reached[i]];
      }
    }
  }
};

}  // namespace

CosObject* LinNumberObjects(EngineDocument* document, CosObject* linearizationDict,
                            CosObject* encryptDict, LinLayout* layout) {
  SaveTable& table = *layout->table;
  LinUses uses(document->context);
  uses.Find(document, table, encryptDict);
  CosObject* catalog = document->root;
  Numbering n{document, table, uses, document->context, catalog};
  const uint32_t pageCount = document->pageList->count;
  CosObject* firstPage = PageAt(document, 0);

  // What opens the file: the catalog's entries a viewer reads first, whole
  // (a thread's beads and information wait for the end), then Encrypt.
  const uint32_t open = Parts(kLinPartOpen);
  n.Number(linearizationDict);
  n.Number(catalog);
  n.Walk(n.Raw(catalog, kNameViewerPreferences), kAllKeys, open);
  n.Walk(n.Raw(catalog, kNamePageMode), kAllKeys, open);
  n.Walk(n.Raw(catalog, kNameThreads), Except(kThreadLinks), open);
  n.Walk(n.Raw(catalog, kNameOpenAction), kAllKeys, open);
  n.Walk(n.Raw(catalog, kNameAcroForm), kAllKeys, open);
  if (encryptDict) n.Number(encryptDict);
  CosObject* hintStream = CosNewStream(document, 1, 4);
  n.Number(hintStream);

  // The first page, with the outlines right after its dictionary when the
  // file opens with them shown.
  CosObject* pageMode = n.Resolved(catalog, kNamePageMode);
  const bool outlinesFirst = pageMode->kind == kCosName &&
                             pageMode->name == n.Key(kNameUseOutlines) &&
                             n.Resolved(catalog, kNameOutlines)->kind != kCosNull;
  n.Number(firstPage);
  if (outlinesFirst) n.Outlines(layout);
  n.NumberReached(0, Parts(kLinPartFirstPage));
  const uint32_t firstPageEnd = n.counter - 1;
  layout->pages[0].objectCount = firstPageEnd - table.NewNumber(firstPage->number) + 1;

  for (uint32_t i = 1; i < pageCount; ++i) {
    const uint32_t start = n.counter;
    n.Number(PageAt(document, i));
    n.NumberReached(i, Parts(kLinPartPage));
    layout->pages[i].objectCount = n.counter - start;
  }

  const uint32_t sharedStart = n.counter;
  for (uint32_t i = 1; i < pageCount; ++i) n.NumberReached(i, Parts(kLinPartShared));
  layout->sharedCount = n.counter - sharedStart;

  // The rest: the page tree's root, thumbnails, the outlines as one run,
  // threads, names, Info, then everything else in table order.
  const uint32_t rest = kAnyPart & ~Parts(kLinPartOutlines);
  n.Walk(n.Raw(catalog, kNamePages), Only(kPagesKey), rest);
  for (uint32_t i = 1; i < pageCount; ++i) {
    n.Walk(n.Raw(PageAt(document, i), kNameThumb), kAllKeys, rest);
  }
  if (!outlinesFirst) n.Outlines(layout);
  n.ThreadLinks(kAnyPart);
  n.Walk(n.Raw(catalog, kNameDests), kAllKeys, kAnyPart);
  n.Walk(n.Raw(catalog, kNameNames), kAllKeys, kAnyPart);
  if (document->info->kind == kCosDict) n.Number(document->info);
  n.Walk(n.Raw(catalog, kNameAcroForm), kAllKeys, kAnyPart);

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
  auto finalNumber = [&](uint32_t number) {
    return number <= firstPageEnd ? number + mainCount : number - firstPageEnd;
  };
  for (uint32_t i = 1; i < document->xrefCount; ++i) {
    uint32_t& number = newNumbers[i];
    if (number != kFreeNumber) number = finalNumber(number);
  }
  if (layout->outlineCount > 0) layout->outlineStart = finalNumber(layout->outlineStart);
  n.FillSharedLists(layout, newNumbers, outlinesFirst);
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
