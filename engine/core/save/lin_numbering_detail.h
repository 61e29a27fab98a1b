// Numbering a document's objects for a linearized file: the first page's
// objects, each later page's, the objects shared between pages, then the
// rest; and the document repairs that come before.
#pragma once

#include <cstdint>

#include "engine/core/objects/cos.h"
#include "engine/core/save/hints_detail.h"
#include "engine/core/base/well_known_names.h"

namespace tavex {

enum LinKeyMode : uint8_t {
  kLinKeysOnly,    // follow only the listed keys
  kLinKeysExcept,  // follow every key but the listed ones
};

struct LinNameList {
  const WellKnownName* names;
  uint32_t count;
};

struct LinKeyFilter {
  LinNameList keys;
  LinKeyMode mode;
};

// Every key.
inline constexpr LinKeyFilter kLinAllKeys{{nullptr, 0}, kLinKeysExcept};

// Numbers the dictionary's value under key (as stored) when it is a
// reference not yet numbered. counter is the next number to hand out.
void LinNumberRef(EngineDocument* document, SaveTable& table, CosObject* dict, Atom key,
                  uint32_t& counter);
// Numbers every reference reached from object that is not yet numbered, and
// walks what it numbers. A nonzero visitTag also walks again, once, an
// already numbered container whose visit tag differs, to reach children
// skipped before.
void LinNumberWalk(EngineDocument* document, SaveTable& table, CosObject* object,
                   uint32_t& counter, uint32_t visitTag, const LinKeyFilter& keys);
// LinNumberWalk with visit tag 0 that leaves referenced dictionaries of the
// listed types unnumbered and unwalked.
void LinNumberWalkTyped(EngineDocument* document, SaveTable& table, CosObject* object,
                        uint32_t& counter, const LinNameList& types, const LinKeyFilter& keys);
// LinNumberWalkTyped over annotations: a Resources entry is not walked, only
// its dictionary's references are numbered.
void LinNumberAnnots(EngineDocument* document, SaveTable& table, CosObject* annots,
                     uint32_t& counter, const LinNameList& types);

// Makes every bead of every article thread point back to its thread and
// appear in its page's B array.
void LinRepairThreads(EngineDocument* document);
// Removes the inheritable attributes (Resources, MediaBox, CropBox, Rotate)
// from every Pages node of the page tree. Only for a tree whose pages hold
// their inherited attributes themselves: readers then find nothing to pass
// down.
void LinDropInheritedAttributes(EngineDocument* document);
// Sets every number's visit mark to the number of pages whose Thumb refers
// to it.
void LinCountThumbRefs(EngineDocument* document, SaveTable& table);

// Numbers every object (the linearization dictionary, the Encrypt dictionary
// when not null, and a hint stream made here included), applies the numbers
// so that the first-page section takes the highest ones, and fills the
// layout with its groups and each page's object count. The page list must be
// current. Returns the hint stream.
CosObject* LinNumberObjects(EngineDocument* document, CosObject* linearizationDict,
                            CosObject* encryptDict, LinLayout* layout);

}  // namespace tavex
