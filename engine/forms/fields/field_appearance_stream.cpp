// Appearance Form XObjects of widgets, the canvas on them, and the MK
// colours.
#include <cstring>

#include "engine/core/base/well_known_names.h"
#include "engine/core/document/document.h"
#include "engine/core/document/entry_writers.h"
#include "engine/forms/fields/field_widgets.h"
#include "engine/forms/fields/fields_detail.h"

namespace tavex {
namespace {

constexpr WellKnownName kAppearanceKeys[] = {kNameN, kNameR, kNameD};

// The dictionary under key, a new direct one of the capacity put there
// when the entry is of another kind.
CosObject* DictEntry(CosObject* parent, Atom key, uint32_t capacity) {
  CosObject* entry = CosDictGet(parent, key);
  if (CosGetKind(entry) == kCosDict) return entry;
  entry = CosNewDict(parent->document, 0, capacity);
  CosDictPutOrFree(parent, key, entry);
  return entry;
}

}  // namespace

CosObject* FieldNewAppearanceStream(CosObject* widget, uint32_t which, const char* state,
                                    Rect rect) {
  EngineDocument* document = widget->document;
  EngineContext* context = document->context;
  CosObject* appearances = DictEntry(widget, WellKnownAtom(context, kNameAP), 1);
  const Atom key = WellKnownAtom(context, kAppearanceKeys[which <= 2 ? which : 0]);
  CosObject* form = CosNewStream(document, 1, 5);
  if (state) {
    CosObject* states = DictEntry(appearances, key, 2);
    CosDictPut(states, AtomFromString(context, state), form);
  } else {
    CosDictPut(appearances, key, form);
  }
  PutName(form, kNameType, kNameXObject);
  PutName(form, kNameSubtype, kNameForm);
  CosDictPutOrFree(form, kNameMatrix, NewRealArray(document, {1, 0, 0, 1, 0, 0}));
  CosDictPutOrFree(form, kNameBBox,
                   NewRealArray(document, {0, 0, rect.right - rect.left, rect.top - rect.bottom}));
  CosDictPutOrFree(form, kNameResources, CosNewDict(document, 0, 1));
  return form;
}

PageCanvas* FieldOpenAppearanceCanvas(CosObject* form) {
  EngineDocument* document = form->document;
  EngineContext* context = document->context;
  CosObject* resources = CosDictGet(form, WellKnownAtom(context, kNameResources));
  if (CosGetKind(resources) != kCosDict) resources = CosGetNull(document);
  CosObject* box = CosDictGet(form, WellKnownAtom(context, kNameBBox));
  Rect area{0, 0, 0, 0};
  if (CosGetKind(box) == kCosArray) {
    area.right = CosGetNumber(CosArrayGet(box, 2)) - CosGetNumber(CosArrayGet(box, 0));
    area.top = CosGetNumber(CosArrayGet(box, 3)) - CosGetNumber(CosArrayGet(box, 1));
  }
  return CanvasOpen(document, form, resources, area, 72, kLineEndAppearance, 0);
}

void FieldPutMKColors(CosObject* widget, DeviceColor background, DeviceColor border) {
  EngineDocument* document = widget->document;
  CosObject* colors = CosNewDict(document, 0, 2);
  CosDictPutOrFree(widget, kNameMK, colors);
  if (!FieldColorIsNone(border)) {
    CosDictPutOrFree(colors, kNameBC, fields::NewColorArray(document, border));
  }
  if (!FieldColorIsNone(background)) {
    CosDictPutOrFree(colors, kNameBG, fields::NewColorArray(document, background));
  }
}

}  // namespace tavex
