// Who uses each object of a document about to be written linearized, and
// so the part of the file it belongs to. Users are the pages, the pages'
// thumbnails, and each entry of the catalog and of the trailer; an object
// belongs to everyone that reaches it without passing through a page
// dictionary (a page's Parent is not followed). Checkers of linearized
// files draw the same picture, and the hint tables must agree with it: an
// object only one later page uses goes with that page, one that several
// later pages use goes to the shared part, one the first page uses goes to
// the first-page section.
#pragma once

#include <cstdint>

#include "engine/core/base/vector.h"
#include "engine/core/document/document.h"
#include "engine/core/save/save_table_detail.h"

namespace tavex {

enum LinPart : uint8_t {
  kLinPartNone,       // nothing of the written file reaches it
  kLinPartCatalog,
  kLinPartOpen,       // reached from the entries read to open the file (and Encrypt)
  kLinPartOutlines,   // reached from the outlines
  kLinPartFirstPage,  // used by the first page
  kLinPartPage,       // used by one later page and nothing else
  kLinPartShared,     // used by several later pages, not by the first
  kLinPartRest,       // the page tree, thumbnails, names, Info and the like
};

// Walks every user once and keeps, per object, its part, and per page, the
// objects it reaches. Its memory goes with it, also when a raise unwinds.
class LinUses {
 public:
  explicit LinUses(EngineContext* context) : context_(context) {}
  ~LinUses();
  LinUses(const LinUses&) = delete;
  LinUses& operator=(const LinUses&) = delete;

  // Walks the document: its page list must be current. encryptDict, when
  // not null, is the save's Encrypt dictionary, which the trailer names.
  // Uses the table's marks as visit tags.
  void Find(EngineDocument* document, SaveTable& table, CosObject* encryptDict);

  // Objects registered after Find (the hint stream) have no part.
  LinPart PartOf(uint32_t number) const {
    return number < count_ ? static_cast<LinPart>(parts_[number]) : kLinPartNone;
  }
  // The objects page reaches, in the order they go into the file: the page
  // dictionary, then what Annots, B, Resources, Contents and the other
  // entries reach, font programs last; each number once.
  const uint32_t* Reached(uint32_t page, uint32_t* count) const;

 private:
  EngineContext* context_;
  uint32_t count_ = 0;
  uint8_t* parts_ = nullptr;
  ElementVector* reached_ = nullptr;  // every page's objects, one page after the other
  uint32_t* pageStarts_ = nullptr;    // where each page's run starts, and the end
};

}  // namespace tavex
