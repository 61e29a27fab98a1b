// The steps that the field writers share.
#include "engine/core/document/document.h"
#include "engine/core/document/entry_writers.h"
#include "engine/core/document/page_list.h"
#include "engine/core/objects/cos_text.h"
#include "engine/forms/fields/fields_detail.h"

namespace tavex::fields {

// Looks up the page for the record's page index and then the AcroForm parts. GetAcroForm may
// create the AcroForm, DR and Fields, so every writer that starts here leaves all three in the
// catalog.
WriterStart BeginWriter(EngineDocument* document, const FieldRecord* field) {
  WriterStart start{};
  start.page = DocGetPageDict(document, field->pageIndex);
  // A text or choice field shown in one of the document's own fonts makes
  // the file PDF 1.5 at least.
  const bool textKind = field->kind == kFieldKindEditBox || field->kind == kFieldKindListBox ||
                        field->kind == kFieldKindComboBox;
  if (textKind && !field->font.standard) DocRequireMinorVersion(document, 5);
  start.form = GetAcroForm(document);
  return start;
}

CosObject* NewWidget(EngineDocument* document, WellKnownName fieldType) {
  // The dictionary is indirect, so the same widget can be referenced from both Fields and the
  // page's Annots.
  CosObject* widget = CosNewDict(document, 1, 12);
  PutName(widget, kNameType, kNameAnnot);
  PutName(widget, kNameSubtype, kNameWidget);
  PutName(widget, kNameFT, fieldType);
  return widget;
}

void PutNamePageAndRect(CosObject* widget, const FieldRecord* field, CosObject* page) {
  PutText(widget, kNameT, field->name);
  // P links the widget to the page whose Annots will list it.
  CosDictPut(widget, WellKnownAtom(widget->document->context, kNameP), page);
  PutRect(widget, field->box.rect);
}

// The widget enters Fields before any entry is put and enters the page's Annots last. Ff is always
// 0 here.
CosObject* NewListedWidget(EngineDocument* document, const FieldRecord* field,
                           const WriterStart& start, WellKnownName fieldType) {
  CosObject* widget = NewWidget(document, fieldType);
  CosArrayAppend(start.form.fields, widget);
  PutInteger(widget, kNameFf, 0);
  PutNamePageAndRect(widget, field, start.page);
  PutInteger(widget, kNameF, kWidgetPrintFlag);
  AppendToPageAnnots(start.page, widget);
  return widget;
}

CosObject* NewTextString(EngineDocument* document, const char* text) {
  return CosNewTextString(document, 0, text);
}

void PutText(CosObject* dict, WellKnownName key, const char* text) {
  CosDictPutOrFree(dict, key, NewTextString(dict->document, text));
}

void PutRect(CosObject* dict, const Rect& rect) {
  // The array order is left, bottom, right, top. For example, a rect of left 10, bottom 20, right
  // 110, top 40 is written as [10 20 110 40].
  CosDictPutOrFree(dict, kNameRect,
                   NewRealArray(dict->document, {rect.left, rect.bottom, rect.right, rect.top}));
}

// A text puts the same string under V and DV. A null text with emptyValue puts only V () and no
// DV. A null text without it, as list boxes pass, puts neither.
void PutTextValue(CosObject* widget, const char* text, bool emptyValue) {
  if (text) {
    PutText(widget, kNameV, text);
    PutText(widget, kNameDV, text);
  } else if (emptyValue) {
    PutText(widget, kNameV, "");
  }
}

}  // namespace tavex::fields
