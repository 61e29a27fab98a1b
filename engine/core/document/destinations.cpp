// Destinations: arrays naming a page and a view, names of destinations, and
// the catalog's tree of named destinations.
#include <cstdint>

#include "engine/core/base/owned.h"
#include "engine/core/document/actions.h"
#include "engine/core/document/entry_writers.h"
#include "engine/core/document/name_tree.h"
#include "engine/core/document/page_list.h"

namespace tavex {
namespace {

// The view name and how many of the destination's values follow it.
struct DestinationView {
  WellKnownName name;
  uint32_t valueCount;
};

// Any kind other than the seven listed, kDestFitB included, falls to FitB with no values; the
// value count fixes the array length, so kDestFitR gives 2 + 4 = 6 entries.
DestinationView ViewOf(uint32_t kind) {
  switch (kind) {
    case kDestXyz:
      return {kNameXYZ, 3};
    case kDestFit:
      return {kNameFit, 0};
    case kDestFitH:
      return {kNameFitH, 1};
    case kDestFitV:
      return {kNameFitV, 1};
    case kDestFitR:
      return {kNameFitR, 4};
    case kDestFitBH:
      return {kNameFitBH, 1};
    case kDestFitBV:
      return {kNameFitBV, 1};
    default:
      return {kNameFitB, 0};
  }
}

// The catalog's dictionary under key, made indirect and put there when it
// is missing or not a dictionary.
CosObject* CatalogDict(EngineDocument* document, CosObject* parent, WellKnownName key) {
  // A value already under key that is not a dictionary, such as an integer, is overwritten by the
  // new one.
  const Atom atom = WellKnownAtom(document->context, key);
  CosObject* dict = CosDictGet(parent, atom);
  if (dict->kind == kCosDict) return dict;
  dict = CosNewDict(document, 1, 1);
  CosDictPut(parent, atom, dict);
  return dict;
}

}  // namespace

CosObject* DestNew(EngineDocument* document, uint8_t remote, uint8_t indirect,
                   DestinationSpec spec) {
  return DestNewByRef(document, &spec, remote, indirect);
}

CosObject* DestNewByRef(EngineDocument* document, const DestinationSpec* spec, uint8_t remote,
                        uint8_t indirect) {
  EngineContext* context = document->context;
  // For a local destination the page dictionary is looked up before the array is made, so nothing
  // new exists yet if that lookup raises.
  CosObject* page = remote ? nullptr : DocGetPageDict(document, spec->page);
  const DestinationView view = ViewOf(spec->kind);
  // The capacity covers the page, the view name and the values: an XYZ destination makes 2 + 3 = 5
  // entries.
  CosObject* array = CosNewArray(document, indirect, 2 + view.valueCount);
  // An indirect array belongs to the table from the start.
  Owned<CosObject> guard{indirect ? nullptr : array};
  // With remote set, the page goes in as its index, an integer, and no page dictionary is looked
  // up.
  if (remote) {
    CosArrayAppendOrFree(array, CosNewInteger(document, 0, static_cast<int32_t>(spec->page)));
  } else {
    // The page dictionary is one the document already holds, so it is appended with CosArrayAppend
    // rather than the OrFree form used for the objects made here.
    CosArrayAppend(array, page);
  }
  CosArrayAppendOrFree(array, CosNewName(document, 0, WellKnownAtom(context, view.name)));
  // Only the first valueCount entries of spec->values are read: FitH reads values[0], Fit reads
  // none.
  for (uint32_t i = 0; i < view.valueCount; ++i) {
    CosArrayAppendOrFree(array, CosNewReal(document, 0, spec->values[i]));
  }
  // The guard is let go only once every append has succeeded, so a direct array is freed if any of
  // them raises.
  guard.Release();
  return array;
}

CosObject* DestNewByName(EngineDocument* document, const void* name, uint32_t length,
                         uint8_t indirect) {
  // A destination by name is no more than the name as a string object.
  return CosNewString(document, indirect, name, length);
}

void DestNewNamed(EngineDocument* document, const void* name, uint32_t length,
                  DestinationSpec spec) {
  DestNewNamedByRef(document, name, length, &spec);
}

void DestNewNamedByRef(EngineDocument* document, const void* name, uint32_t length,
                       const DestinationSpec* spec) {
  // The destination is built local and direct, then becomes the D entry of an indirect wrapper
  // dictionary, which is what goes into the tree.
  CosObject* destination = DestNewByRef(document, spec, 0, 0);
  CosObject* wrapper = CosNewDict(document, 1, 1);
  CosDictPutOrFree(wrapper, kNameD, destination);
  // The catalog is checked before CatalogDict is asked for Names, so a catalog that is not a
  // dictionary raises instead of being written into.
  if (document->root->kind != kCosDict) RaiseError(document->context, err::kIllegalCosObject);
  CosObject* names = CatalogDict(document, document->root, kNameNames);
  CosObject* dests = CatalogDict(document, names, kNameDests);
  // The name bytes are the tree's key and the wrapper its value.
  NameTreeInsert(document, dests, wrapper, static_cast<const uint8_t*>(name), length);
}

}  // namespace tavex
