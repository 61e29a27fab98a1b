// A page's five boxes: reading with inheritance and fall-backs, writing, and
// the areas a viewer shows; the size of the page's unit.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/base/atoms.h"
#include "engine/core/base/owned.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/document/page_box_readings.h"
#include "engine/core/document/page_list.h"
#include "engine/core/document/pages.h"
#include "engine/core/document/pages_detail.h"
#include "engine/core/objects/cos_put.h"

namespace tavex {
namespace {

constexpr WellKnownName kBoxKeys[] = {kNameMediaBox, kNameCropBox, kNameBleedBox, kNameTrimBox,
                                      kNameArtBox};

bool IsKnownKind(uint32_t kind) { return kind <= kArtBox; }

// a and b normalised; the result has no area when they do not overlap.
Rect RectIntersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.bottom, b.bottom),
              std::min(a.right, b.right), std::min(a.top, b.top)};
}

// MediaBox and CropBox are inherited from the Pages nodes.
bool IsInheritedKind(uint32_t kind) { return kind == kMediaBox || kind == kCropBox; }

Rect RectFromArray(EngineContext* context, CosObject* array) {
  if (array->kind != kCosArray) RaiseError(context, err::kIllegalCosObject);
  if (CosArrayCount(array) != 4) RaiseError(context, err::kInvalidRectangle);
  double values[4];
  for (uint32_t i = 0; i < 4; ++i) {
    CosObject* item = CosArrayGet(array, i);
    if (item->kind != kCosInteger && item->kind != kCosReal) {
      RaiseError(context, err::kInvalidRectangle);
    }
    values[i] = CosGetNumber(item);
  }
  return Rect{values[0], values[1], values[2], values[3]};
}

// A box readers differ on: 0x10011 for a value that is not an array,
// 0x30002 for anything else (an array, or a reference to no object).
[[noreturn]] void RefuseBox(EngineContext* context, CosObject* value) {
  if (value->kind != kCosNull && value->kind != kCosArray) {
    RaiseError(context, err::kIllegalCosObject);
  }
  RaiseError(context, err::kInvalidRectangle);
}

// A loaded page's MediaBox as readers show it, with the nearest boxes
// above it as the file or a copy holds them. Where they would differ, the
// box is refused rather than guessed at: a box of the page's own that one
// of them passes over, when the other takes it or takes a node's box
// instead; or no box of its own and a nearest node's box of that kind.
Rect MediaBoxInView(EngineContext* context, const PageListEntry* entry, CosObject* dict,
                    bool inCopy) {
  const Atom key = WellKnownAtom(context, kNameMediaBox);
  CosObject* own = CosDictGet(dict, key);
  const uint8_t ownForm = MediaBoxFormIn(dict, inCopy);
  const bool offered = entry->ancestorMediaBox != 0;
  if (ownForm == kMediaBoxUsable) return RectFromArray(context, own);
  if (ownForm == kMediaBoxPassedOver && !offered) return kLoadedPageMediaBox;
  if (ownForm != kMediaBoxAbsent) RefuseBox(context, own);
  switch (inCopy ? entry->nearestInCopy.mediaBox : entry->nearest.mediaBox) {
    case kMediaBoxUsable:
      return RectFromArray(context, CosDictGet(entry->inherited, key));
    case kMediaBoxPassedOver:
      if (offered) RaiseError(context, err::kInvalidRectangle);
      return kLoadedPageMediaBox;
    case kMediaBoxDisputed:
      RaiseError(context, err::kInvalidRectangle);
    default:
      return kLoadedPageMediaBox;
  }
}

// The box must also stay as it is in a copy, where MuPDF passes over a
// reference to no object that it stops at in the file.
Rect LoadedPageMediaBox(EngineContext* context, const PageListEntry* entry, CosObject* dict) {
  const Rect box = MediaBoxInView(context, entry, dict, false);
  if (!RectEqual(MediaBoxInView(context, entry, dict, true), box)) {
    RaiseError(context, err::kInvalidRectangle);
  }
  return box;
}

// A loaded page's CropBox, once readers agree on its MediaBox: the box
// Poppler takes (the page's own, else the one it inherits, else the
// MediaBox), where both readers show the same area of the page with it,
// in the file and in a copy. Where they would not (a box one passes over
// and the other takes, a box that does not meet the MediaBox, one wider or
// higher than the MediaBox that does not cover it), the box is refused.
Rect LoadedPageCropBox(EngineContext* context, const PageListEntry* entry, CosObject* dict,
                       const Rect& mediaAsHeld) {
  const Atom key = WellKnownAtom(context, kNameCropBox);
  CosObject* own = CosDictGet(dict, key);
  Rect crop = mediaAsHeld;
  if (StrictReaderTakesBox(own)) {
    crop = RectFromArray(context, own);
  } else if (entry->ancestorCropBox) {
    crop = entry->strictAncestorCropBox;
  }
  const Rect media = RectNormalize(mediaAsHeld);
  const Rect strict = StrictReaderShows(RectNormalize(crop), media);
  for (bool inCopy : {false, true}) {
    const NearestBoxes& nearest = inCopy ? entry->nearestInCopy : entry->nearest;
    const Rect loose = LooseReaderShows(
        BoxEntryStands(dict, key, inCopy) ? LooseReaderBox(own) : nearest.cropBox, media);
    if (!RectEqual(strict, loose)) RefuseBox(context, own);
  }
  // Where Poppler sizes the box to the MediaBox on an axis, the box as
  // held no longer gives the area shown.
  return RectEqual(RectIntersect(RectNormalize(crop), media), strict) ? crop : strict;
}

}  // namespace

Rect PageGetBox(EngineDocument* document, uint32_t page, uint32_t kind) {
  EngineContext* context = document->context;
  PageListEntry* entry = PageEntryAt(document, page);
  CosObject* dict = PageDictAt(document, page);
  if (!IsKnownKind(kind)) RaiseError(context, err::kIllegalCosObject);
  // Only documents read from a file have pages the engine did not size.
  if (document->sourceStream && (kind == kMediaBox || kind == kCropBox)) {
    const Rect media = LoadedPageMediaBox(context, entry, dict);
    return kind == kMediaBox ? media : LoadedPageCropBox(context, entry, dict, media);
  }
  const Atom key = WellKnownAtom(context, kBoxKeys[kind]);
  CosObject* value = CosGetNull(document);
  if (IsInheritedKind(kind) && entry->inherited->kind == kCosDict) {
    value = CosDictGet(entry->inherited, key);
  }
  if (value->kind == kCosNull) value = CosDictGet(dict, key);
  if (value->kind == kCosNull) {
    if (kind == kMediaBox) return kDefaultMediaBox;
    return PageGetBox(document, page, kind == kCropBox ? kMediaBox : kCropBox);
  }
  return RectFromArray(context, value);
}

bool PageBoxRefersToNothing(EngineDocument* document, uint32_t page) {
  const PageListEntry* entry = PageEntryAt(document, page);
  CosObject* dict = PageDictAt(document, page);
  for (WellKnownName key : {kNameMediaBox, kNameCropBox}) {
    if (BoxEntryRefersToNothing(dict, WellKnownAtom(document->context, key))) return true;
  }
  return entry->nearest.mediaBox != entry->nearestInCopy.mediaBox ||
         !RectEqual(entry->nearest.cropBox, entry->nearestInCopy.cropBox);
}

void PageSetBox(EngineDocument* document, uint32_t page, uint32_t kind, Rect box) {
  PageSetBoxByRef(document, page, kind, &box);
}

void PageSetBoxByRef(EngineDocument* document, uint32_t page, uint32_t kind, const Rect* box) {
  PageListEntry* entry = PageEntryAt(document, page);
  CosObject* dict = PageDictAt(document, page);
  if (!IsKnownKind(kind)) return;
  const Atom key = WellKnownAtom(document->context, kBoxKeys[kind]);
  CosObject* array = CosNewArray(document, 0, 4);
  {
    Owned<CosObject> guard{array};
    for (double value : {box->left, box->bottom, box->right, box->top}) {
      CosArrayAppendOrFree(array, CosNewReal(document, 0, value));
    }
    guard.Release();
  }
  if (IsInheritedKind(kind) && entry->inherited->kind == kCosDict) {
    CosDictRemove(entry->inherited, key);
  }
  CosDictPutOrFree(dict, key, array);
}

Rect RectNormalize(const Rect& rect) {
  return Rect{std::min(rect.left, rect.right), std::min(rect.bottom, rect.top),
              std::max(rect.left, rect.right), std::max(rect.bottom, rect.top)};
}

Rect PageGetVisibleBox(EngineDocument* document, uint32_t page) {
  const Rect media = RectNormalize(PageGetBox(document, page, kMediaBox));
  const Rect visible =
      RectIntersect(RectNormalize(PageGetBox(document, page, kCropBox)), media);
  return RectHasArea(visible) ? visible : media;
}

Rect PageGetClippedBox(EngineDocument* document, uint32_t page, uint32_t kind) {
  const Rect box = RectNormalize(PageGetBox(document, page, kind));
  if (kind == kMediaBox) return box;
  const Rect visible = PageGetVisibleBox(document, page);
  if (kind == kCropBox) return visible;
  const Rect clipped = RectIntersect(box, visible);
  return RectHasArea(clipped) ? clipped : visible;
}

double PageGetUserUnit(EngineDocument* document, uint32_t page) {
  CosObject* dict = PageDictAt(document, page);
  CosObject* value = CosDictGet(dict, AtomFromString(document->context, "UserUnit"));
  if (value->kind != kCosInteger && value->kind != kCosReal) return 1;
  const double unit = CosGetNumber(value);
  return std::isfinite(unit) && unit >= kMinUserUnit && unit <= kMaxUserUnit ? unit : 1;
}

}  // namespace tavex
