// The users of a linearized file's objects. One walk per user; the save's
// marks tag what the current walk has reached, so each user counts once
// per object and cycles end. The walks keep their pending objects on the
// heap, so the depth of a file's object graph costs no stack.
#include "engine/core/save/lin_uses_detail.h"

#include <cstring>
#include <iterator>

#include "engine/core/base/owned.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/document/page_list.h"
#include "engine/core/objects/xref.h"

namespace tavex {
namespace {

enum UseFlag : uint8_t {
  kUsedByFirstPage = 1,
  kUsedToOpen = 2,
  kUsedByOutlines = 4,
  kUsedByOther = 8,  // another entry of the catalog or the trailer
  kIsCatalog = 16,
  kIsPage = 32,  // a page of the page list: walks stop there
};

struct Use {
  uint32_t page;       // the later page that uses it, when exactly one does
  uint8_t laterPages;  // 0, 1, or 2 for two and more
  uint8_t thumbnails;  // likewise
  uint8_t flags;
};

void Saturate(uint8_t& count) {
  if (count < 2) ++count;
}

// Document-level users come first, so that what opens the file is there
// before any page; then the first page, then the later pages alone, then
// what later pages share. Whatever else reaches an object of one later
// page (a thumbnail, a name tree, the structure tree) takes it out of that
// page's group.
LinPart PartFromUse(const Use& use) {
  if (use.flags & kIsCatalog) return kLinPartCatalog;
  if (use.flags & kUsedByOutlines) return kLinPartOutlines;
  if (use.flags & kUsedToOpen) return kLinPartOpen;
  if (use.flags & kUsedByFirstPage) return kLinPartFirstPage;
  const bool others = use.thumbnails > 0 || (use.flags & kUsedByOther);
  if (use.laterPages == 1 && !others) return kLinPartPage;
  if (use.laterPages == 2) return kLinPartShared;
  return use.laterPages == 0 && !others ? kLinPartNone : kLinPartRest;
}

enum UserKind : uint8_t { kUserPage, kUserThumbnail, kUserDocument };

template <class T>
T* AllocZeroed(EngineContext* context, size_t count) {
  void* block = EngineAlloc(context, count * sizeof(T));
  if (!block) RaiseError(context, err::kNotEnoughMemory);
  std::memset(block, 0, count * sizeof(T));
  return static_cast<T*>(block);
}

class UseWalker {
 public:
  UseWalker(EngineDocument* document, SaveTable& table, Use* uses, ElementVector* reached)
      : document_(document),
        context_(document->context),
        table_(table),
        uses_(uses),
        reached_(reached),
        stack_(context_),
        deferred_(context_) {
    for (WellKnownName name : {kNameFontFile, kNameFontFile2, kNameFontFile3}) {
      fontPrograms_[name - kNameFontFile] = WellKnownAtom(context_, name);
    }
  }

  // The page's own entries in the order their objects go into the file,
  // then its thumbnail, which is a user of its own.
  void WalkPage(CosObject* page, uint32_t index, uint32_t tag) {
    tag_ = tag;
    kind_ = kUserPage;
    page_ = index;
    if (page->indirect) {
      table_.Mark(page->number) = tag;
      Record(page->number);
    }
    if (page->kind != kCosDict) return;
    static constexpr WellKnownName kFirst[] = {kNameAnnots, kNameB, kNameResources, kNameContents};
    const Atom parent = Key(kNameParent);
    const Atom thumb = Key(kNameThumb);
    for (uint32_t i = page->dict.count; i-- > 0;) {
      const CosDictEntry& entry = page->dict.entries[i];
      bool first = entry.key == parent || entry.key == thumb;
      for (WellKnownName name : kFirst) first = first || entry.key == Key(name);
      if (!first) Push(entry.value);
    }
    for (size_t i = std::size(kFirst); i-- > 0;) Push(CosDictGetRaw(page, Key(kFirst[i])));
    Run();
    kind_ = kUserThumbnail;
    Push(CosDictGetRaw(page, thumb));
    Run();
  }

  // flag says which kind of document-level user the walk is for.
  void WalkDocumentEntry(CosObject* value, uint8_t flag, uint32_t tag) {
    tag_ = tag;
    kind_ = kUserDocument;
    flag_ = flag;
    if (value->indirect) {
      Visit(value->number);
    } else {
      Push(value);
    }
    Run();
  }

 private:
  Atom Key(WellKnownName name) const { return WellKnownAtom(context_, name); }

  void Push(CosObject* object) {
    if (object->kind & kCosRefOrContainer) PointerVectorAppend(&stack_.vector, object);
  }

  // Font programs wait until everything else of the walk is done: the
  // page can be shown before its fonts' programs arrive.
  void Run() {
    PointerVector& stack = stack_.vector;
    PointerVector& deferred = deferred_.vector;
    for (;;) {
      while (stack.count > 0) {
        auto* object = static_cast<CosObject*>(stack.items[--stack.count]);
        if (object->kind == kCosReference) {
          Visit(object->reference.number);
        } else {
          PushChildren(object);
        }
      }
      if (deferred.count == 0) return;
      for (uint32_t i = deferred.count; i-- > 0;) PointerVectorAppend(&stack, deferred.items[i]);
      deferred.count = 0;
    }
  }

  void Visit(uint32_t number) {
    if (number == 0 || number >= document_->xrefCount) return;
    if (document_->xrefTable[number].state == kXrefFree) return;
    uint32_t& mark = table_.Mark(number);
    if (mark == tag_ || (uses_[number].flags & kIsPage)) return;
    CosObject* object = CosLoadIndirect(document_, number);
    if (object->kind == kCosDict) {
      CosObject* type = CosDictGet(object, Key(kNameType));
      if (type->kind == kCosName && type->name == Key(kNamePage)) return;
    }
    mark = tag_;
    Record(number);
    PushChildren(object);
  }

  void Record(uint32_t number) {
    Use& use = uses_[number];
    switch (kind_) {
      case kUserPage:
        if (page_ == 0) {
          use.flags |= kUsedByFirstPage;
        } else if (use.laterPages == 0) {
          use.page = page_;
          use.laterPages = 1;
        } else if (use.page != page_) {
          use.laterPages = 2;
        }
        ElementVectorAppend(reached_, &number);
        break;
      case kUserThumbnail:
        Saturate(use.thumbnails);
        break;
      case kUserDocument:
        use.flags |= flag_;
        break;
    }
  }

  bool IsFontProgram(Atom key) const {
    return key == fontPrograms_[0] || key == fontPrograms_[1] || key == fontPrograms_[2];
  }

  // Children go on the stack last first, so they come off in order.
  void PushChildren(CosObject* container) {
    if (container->kind == kCosStream) container = container->stream.dict;
    if (container->kind == kCosArray) {
      for (uint32_t i = container->array.count; i-- > 0;) Push(container->array.items[i]);
      return;
    }
    if (container->kind != kCosDict) return;
    for (uint32_t i = container->dict.count; i-- > 0;) {
      const CosDictEntry& entry = container->dict.entries[i];
      if (kind_ == kUserPage && IsFontProgram(entry.key)) {
        if (entry.value->kind & kCosRefOrContainer) {
          PointerVectorAppend(&deferred_.vector, entry.value);
        }
      } else {
        Push(entry.value);
      }
    }
  }

  EngineDocument* document_;
  EngineContext* context_;
  SaveTable& table_;
  Use* uses_;
  ElementVector* reached_;
  ScopedPointerVector stack_;
  ScopedPointerVector deferred_;  // font programs, in the order met
  Atom fontPrograms_[3];
  uint32_t tag_ = 0;
  UserKind kind_ = kUserDocument;
  uint32_t page_ = 0;
  uint8_t flag_ = 0;
};

// The catalog entries that a viewer reads to open the file.
constexpr WellKnownName kOpenEntries[] = {kNameViewerPreferences, kNamePageMode, kNameThreads,
                                          kNameOpenAction, kNameAcroForm};

uint8_t CatalogUser(EngineContext* context, Atom key) {
  if (key == WellKnownAtom(context, kNameOutlines)) return kUsedByOutlines;
  for (WellKnownName name : kOpenEntries) {
    if (key == WellKnownAtom(context, name)) return kUsedToOpen;
  }
  return kUsedByOther;
}

}  // namespace

LinUses::~LinUses() {
  EngineFree(context_, parts_);
  EngineFree(context_, pageStarts_);
  ElementVectorFree(reached_);
}

void LinUses::Find(EngineDocument* document, SaveTable& table, CosObject* encryptDict) {
  const uint32_t count = document->xrefCount;
  const uint32_t pageCount = document->pageList->count;
  Owned<Use> uses(context_, AllocZeroed<Use>(context_, count));
  parts_ = AllocZeroed<uint8_t>(context_, count);
  count_ = count;
  pageStarts_ = AllocZeroed<uint32_t>(context_, size_t{pageCount} + 1);
  reached_ = ElementVectorNew(context_, sizeof(uint32_t), 0);

  auto pageAt = [&](uint32_t i) {
    return static_cast<PageListEntry*>(document->pageList->items[i])->page;
  };
  for (uint32_t i = 0; i < pageCount; ++i) {
    CosObject* page = pageAt(i);
    if (page->indirect && page->number < count) uses.get()[page->number].flags |= kIsPage;
  }
  CosObject* catalog = document->root;
  if (catalog->indirect && catalog->number < count) uses.get()[catalog->number].flags |= kIsCatalog;
  if (encryptDict && encryptDict->number < count) uses.get()[encryptDict->number].flags |= kUsedToOpen;

  table.ClearMarks();
  UseWalker walker(document, table, uses.get(), reached_);
  uint32_t tag = 0;
  for (uint32_t i = 0; i < pageCount; ++i) {
    pageStarts_[i] = reached_->count;
    walker.WalkPage(pageAt(i), i, ++tag);
  }
  pageStarts_[pageCount] = reached_->count;
  if (document->info->kind == kCosDict) walker.WalkDocumentEntry(document->info, kUsedByOther, ++tag);
  for (uint32_t i = 0; i < catalog->dict.count; ++i) {
    const CosDictEntry& entry = catalog->dict.entries[i];
    walker.WalkDocumentEntry(entry.value, CatalogUser(context_, entry.key), ++tag);
  }

  for (uint32_t n = 1; n < count; ++n) parts_[n] = PartFromUse(uses.get()[n]);
}

const uint32_t* LinUses::Reached(uint32_t page, uint32_t* count) const {
  *count = pageStarts_[page + 1] - pageStarts_[page];
  return static_cast<const uint32_t*>(ElementVectorAt(reached_, pageStarts_[page]));
}

}  // namespace tavex
