// The document-level objects of created fields: the AcroForm with its DR
// and Fields, the pages' Annots, and widgets added under a field or the
// AcroForm.
#include <cstring>

#include "engine/core/base/well_known_names.h"
#include "engine/core/document/document.h"
#include "engine/core/document/entry_writers.h"
#include "engine/core/document/page_annots.h"
#include "engine/core/document/page_list.h"
#include "engine/core/objects/cos_text.h"
#include "engine/forms/fields/field_widgets.h"
#include "engine/forms/fields/fields_detail.h"

namespace tavex {
namespace fields {
namespace {

// The entry under key when it has the kind, else a new direct container of
// that kind put there.
CosObject* EnsureEntry(CosObject* parent, WellKnownName key, CosKind kind, uint32_t capacity) {
  EngineDocument* document = parent->document;
  CosObject* entry = CosDictGet(parent, WellKnownAtom(document->context, key));
  if (CosGetKind(entry) == kind) return entry;
  entry = kind == kCosDict ? CosNewDict(document, 0, capacity) : CosNewArray(document, 0, capacity);
  CosDictPutOrFree(parent, key, entry);
  return entry;
}

}  // namespace

AcroFormParts GetAcroForm(EngineDocument* document) {
  AcroFormParts parts{};
  parts.acroForm = EnsureEntry(DocGetRoot(document), kNameAcroForm, kCosDict, 5);
  parts.resources = EnsureEntry(parts.acroForm, kNameDR, kCosDict, 5);
  parts.fields = EnsureEntry(parts.acroForm, kNameFields, kCosArray, 1);
  return parts;
}

void AppendToPageAnnots(CosObject* page, CosObject* widget) {
  CosArrayAppend(PageAnnotsToAppendTo(page), widget);
}

CosObject* NewColorArray(EngineDocument* document, const DeviceColor& color) {
  if (color.components == 4) {
    return NewRealArray(document, {color.values[0], color.values[1], color.values[2],
                                   color.values[3]});
  }
  if (color.components == 3) {
    return NewRealArray(document, {color.values[0], color.values[1], color.values[2]});
  }
  return NewRealArray(document, {color.values[0]});
}

}  // namespace fields

namespace {

// The field type a non-zero FieldWidgetCode names.
WellKnownName WidgetFieldType(uint8_t code) {
  switch (code & 0x78) {
    case kWidgetCodeButton:
      return kNameBtn;
    case kWidgetCodeChoice:
      return kNameCh;
    case kWidgetCodeSignature:
      return kNameSig;
    default:
      return kNameTx;
  }
}

void PutWidgetValue(CosObject* widget, uint8_t code, const char* value) {
  EngineDocument* document = widget->document;
  const uint32_t length = static_cast<uint32_t>(std::strlen(value));
  if (code == kWidgetCodeButtonState || code == kWidgetCodeButtonStateAlt) {
    const Atom state = AtomFromString(document->context, value);
    for (WellKnownName key : {kNameV, kNameDV, kNameAS}) {
      CosDictPutOrFree(widget, key, CosNewName(document, 0, state));
    }
  } else if (code == kWidgetCodeText || code == kWidgetCodeChoiceValue ||
             code == kWidgetCodeChoiceValueAlt) {
    CosDictPutOrFree(widget, kNameV, CosNewTextString(document, 0, value, length));
    CosDictPutOrFree(widget, kNameDV, CosNewTextString(document, 0, value, length));
  }
}

}  // namespace

CosObject* FieldAddWidget(CosObject* dict, uint32_t pageIndex, uint8_t code, uint32_t fieldFlags,
                          const char* name, const char* value, Rect rect,
                          uint16_t annotationFlags, uint8_t quadding) {
  EngineDocument* document = dict->document;
  EngineContext* context = document->context;
  code &= 0x7F;
  if (!document->pageList) DocBuildPageList(document);
  if (pageIndex >= DocGetPageCount(document)) return CosGetNull(document);
  CosObject* fields = CosDictGet(dict, WellKnownAtom(context, kNameFields));
  const bool underAcroForm = CosGetKind(fields) == kCosArray;
  CosObject* target = underAcroForm ? fields : fields::EnsureEntry(dict, kNameKids, kCosArray, 1);
  CosObject* widget = CosNewDict(document, 1, 16);
  PutName(widget, kNameType, kNameAnnot);
  PutName(widget, kNameSubtype, kNameWidget);
  if (code != kWidgetCodeNone) PutName(widget, kNameFT, WidgetFieldType(code));
  if (!underAcroForm) CosDictPut(widget, WellKnownAtom(context, kNameParent), dict);
  CosObject* page = DocGetPageDict(document, pageIndex);
  CosDictPut(widget, WellKnownAtom(context, kNameP), page);
  fields::AppendToPageAnnots(page, widget);
  if (name) CosDictPutOrFree(widget, kNameT, CosNewTextString(document, 0, name));
  if (value) PutWidgetValue(widget, code, value);
  PutInteger(widget, kNameQ, quadding & 3);
  PutInteger(widget, kNameFf, static_cast<int32_t>(fieldFlags));
  PutInteger(widget, kNameF, annotationFlags & 0x1FF);
  CosDictPutOrFree(widget, kNameAA, CosNewDict(document, 0, 1));
  if (code & kWidgetCodeButton) PutName(widget, kNameH, kNameP);
  CosDictPutOrFree(widget, kNameRect,
                   NewRealArray(document, {rect.left, rect.bottom, rect.right, rect.top}));
  if (code != kWidgetCodeButtonNotListed) CosArrayAppend(target, widget);
  return widget;
}

}  // namespace tavex
