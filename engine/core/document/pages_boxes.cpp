// A page's five boxes: reading with inheritance and fall-backs, writing, and
// the area a viewer shows.
#include <algorithm>
#include <cstdint>

#include "engine/core/base/owned.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/document/pages.h"
#include "engine/core/document/pages_detail.h"
#include "engine/core/objects/cos_put.h"

namespace tavex {
namespace {

constexpr WellKnownName kBoxKeys[] = {kNameMediaBox, kNameCropBox, kNameBleedBox, kNameTrimBox,
                                      kNameArtBox};

bool IsKnownKind(uint32_t kind) { return kind <= kArtBox; }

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

}  // namespace

Rect PageGetBox(EngineDocument* document, uint32_t page, uint32_t kind) {
  EngineContext* context = document->context;
  PageListEntry* entry = PageEntryAt(document, page);
  CosObject* dict = PageDictAt(document, page);
  if (!IsKnownKind(kind)) RaiseError(context, err::kIllegalCosObject);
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
  const Rect crop = RectNormalize(PageGetBox(document, page, kCropBox));
  Rect visible{std::clamp(crop.left, media.left, media.right),
               std::clamp(crop.bottom, media.bottom, media.top),
               std::clamp(crop.right, media.left, media.right),
               std::clamp(crop.top, media.bottom, media.top)};
  return visible;
}

}  // namespace tavex
