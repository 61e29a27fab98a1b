// The writers of push buttons, check boxes and radio buttons, whose
// appearances are drawn states rather than text with a DA.
#include <cstring>

#include "engine/core/base/text_string.h"
#include "engine/core/document/document.h"
#include "engine/core/document/entry_writers.h"
#include "engine/core/document/page_list.h"
#include "engine/forms/appearance/field_appearance.h"
#include "engine/forms/fields/fields_detail.h"

namespace tavex {
namespace {

// Ff bit 17, Pushbutton.
constexpr int32_t kPushButtonFlag = 0x10000;
// Ff bit 16, Radio.
constexpr int32_t kRadioFlag = 0x8000;
// Ff bit 15, NoToggleToOff.
constexpr int32_t kNoToggleToOffFlag = 0x4000;

// The off and on states of a check box or radio button, under AP N.
void DrawMarkStates(CosObject* widget, FieldRecord* field, const char* onState,
                    CosObject* formResources) {
  // The Off state is drawn with mark state 0 and the on state, named onState, with mark state 1.
  // Both are drawn with the AcroForm's resources.
  CosObject* off = FieldNewAppearanceStream(widget, kFieldAppearanceNormal, "Off", field->box.rect);
  fields::DrawAppearance(off, formResources,
                         [&](PageCanvas* canvas) { FieldDrawCheckMark(canvas, field, 0); });
  CosObject* on = FieldNewAppearanceStream(widget, kFieldAppearanceNormal, onState, field->box.rect);
  fields::DrawAppearance(on, formResources,
                         [&](PageCanvas* canvas) { FieldDrawCheckMark(canvas, field, 1); });
}

void PutStateName(CosObject* dict, WellKnownName key, const char* state) {
  EngineDocument* document = dict->document;
  // Turns the text into a name object. A radio button's on-state name is its own T.
  CosDictPutOrFree(dict, key, CosNewName(document, 0, AtomFromString(document->context, state)));
}

// The group's T is a text string of the WinAnsi group name.
bool StringEquals(CosObject* string, const char* text) {
  // A missing or non-string T never matches.
  if (CosGetKind(string) != kCosString) return false;
  uint32_t length = 0;
  const uint8_t* bytes = CosGetString(string, length);
  return TextStringEqualsWinAnsi(bytes, length, text, static_cast<uint32_t>(std::strlen(text)));
}

// The radio group's field dictionary among the AcroForm's fields: named
// groupName, a button, and a radio button rather than a push button.
CosObject* FindRadioGroup(CosObject* fieldList, const char* groupName) {
  // A linear scan over Fields that returns the first match, or null.
  EngineContext* context = CosContext(fieldList);
  for (uint32_t i = 0; i < CosArrayCount(fieldList); ++i) {
    CosObject* item = CosArrayGet(fieldList, i);
    if (CosGetKind(item) != kCosDict) continue;
    if (!StringEquals(CosDictGet(item, WellKnownAtom(context, kNameT)), groupName)) continue;
    CosObject* type = CosDictGet(item, WellKnownAtom(context, kNameFT));
    if (CosGetKind(type) != kCosName || CosGetName(type) != WellKnownAtom(context, kNameBtn)) {
      continue;
    }
    CosObject* flags = CosDictGet(item, WellKnownAtom(context, kNameFf));
    if (CosGetKind(flags) != kCosInteger) continue;
    const int32_t value = CosGetInteger(flags);
    // Matches a button whose Ff lacks the push-button bit or has the radio bit. For example, Ff
    // 0x8000 and 0 match, while 0x10000 is skipped. A button with no integer Ff is skipped.
    if (!(value & kPushButtonFlag) || (value & kRadioFlag)) return item;
  }
  return nullptr;
}

// The group's Kids, the group made and put into Fields when it is new, and
// its value set for the new button.
CosObject* PrepareRadioGroup(EngineDocument* document, FieldRecord* field, CosObject* fieldList,
                             CosObject*& group) {
  EngineContext* context = document->context;
  group = FindRadioGroup(fieldList, field->groupName);
  CosObject* kids = nullptr;
  if (group) {
    kids = CosDictGet(group, WellKnownAtom(context, kNameKids));
    // An existing group without a Kids array is given a new one.
    if (CosGetKind(kids) != kCosArray) {
      kids = CosNewArray(document, 0, 1);
      CosDictPutOrFree(group, kNameKids, kids);
    }
  } else {
    // A new group carries T, FT Btn and the radio flag, and is appended to Fields.
    group = CosNewDict(document, 1, 5);
    fields::PutText(group, kNameT, field->groupName);
    PutName(group, kNameFT, kNameBtn);
    PutInteger(group, kNameFf, kRadioFlag);
    kids = CosNewArray(document, 0, 1);
    CosDictPutOrFree(group, kNameKids, kids);
    CosArrayAppend(fieldList, group);
  }
  // A checked button sets V and DV to its own on-state name. An unchecked one sets V to Off only
  // when V is not already a name.
  if (field->checked) {
    PutStateName(group, kNameV, field->name);
    PutStateName(group, kNameDV, field->name);
  } else if (CosGetKind(CosDictGet(group, WellKnownAtom(context, kNameV))) != kCosName) {
    // An earlier button of the group that was checked keeps the value.
    PutName(group, kNameV, kNameOff);
  }
  return kids;
}

}  // namespace

void FieldWritePushButton(EngineDocument* document, uint32_t handle) {
  FieldRecord* field = FieldGetRecord(document, handle);
  CosObject* page = DocGetPageDict(document, field->pageIndex);
  CosObject* widget = fields::NewWidget(document, kNameBtn);
  fields::PutText(widget, kNameT, field->name);
  // P points to the page, and H /P selects the push highlight.
  CosDictPut(widget, WellKnownAtom(document->context, kNameP), page);
  PutName(widget, kNameH, kNameP);
  fields::PutRect(widget, field->box.rect);
  PutInteger(widget, kNameF, fields::kWidgetPrintFlag);
  PutInteger(widget, kNameQ, 0);
  PutInteger(widget, kNameFf, kPushButtonFlag);
  // Added to the page's Annots.
  fields::AppendToPageAnnots(page, widget);
  FieldPutMKColors(widget, field->box.backgroundColor, field->box.borderColor);
  // The normal appearance first: the pressed one narrows the caption inset.
  CosObject* normal =
      FieldNewAppearanceStream(widget, kFieldAppearanceNormal, nullptr, field->box.rect);
  fields::DrawAppearance(normal, nullptr,
                         [&](PageCanvas* canvas) { FieldDrawPushButtonNormal(canvas, field); });
  CosObject* down = FieldNewAppearanceStream(widget, kFieldAppearanceDown, nullptr, field->box.rect);
  fields::DrawAppearance(down, nullptr,
                         [&](PageCanvas* canvas) { FieldDrawPushButtonDown(canvas, field); });
  // Sets written and fieldObject to this widget.
  fields::FinishWriter(field, widget);
}

void FieldWriteCheckBox(EngineDocument* document, uint32_t handle) {
  FieldRecord* field = FieldGetRecord(document, handle);
  const fields::WriterStart start = fields::BeginWriter(document, field);
  CosObject* widget = fields::NewListedWidget(document, field, start, kNameBtn);
  FieldPutMKColors(widget, field->box.backgroundColor, field->box.borderColor);
  // The on state is always named "Yes". V, DV and AS all take Yes or Off.
  const WellKnownName state = field->checked ? kNameYes : kNameOff;
  for (WellKnownName key : {kNameV, kNameDV, kNameAS}) PutName(widget, key, state);
  DrawMarkStates(widget, field, "Yes", start.form.resources);
  fields::FinishWriter(field, widget);
}

void FieldWriteRadioButton(EngineDocument* document, uint32_t handle) {
  FieldRecord* field = FieldGetRecord(document, handle);
  const fields::WriterStart start = fields::BeginWriter(document, field);
  CosObject* group = nullptr;
  // A grouped button goes into its group's Kids. An ungrouped one goes straight into the
  // AcroForm's Fields.
  CosObject* target = field->groupName
                          ? PrepareRadioGroup(document, field, start.form.fields, group)
                          : start.form.fields;
  CosObject* widget = fields::NewWidget(document, kNameBtn);
  CosArrayAppend(target, widget);
  // Set on every radio widget, grouped or not.
  PutInteger(widget, kNameFf, kRadioFlag | kNoToggleToOffFlag);
  CosDictPut(widget, WellKnownAtom(document->context, kNameP), start.page);
  // Parent is set only for a grouped button.
  if (group) CosDictPut(widget, WellKnownAtom(document->context, kNameParent), group);
  fields::PutRect(widget, field->box.rect);
  PutInteger(widget, kNameF, fields::kWidgetPrintFlag);
  fields::AppendToPageAnnots(start.page, widget);
  FieldPutMKColors(widget, field->box.backgroundColor, field->box.borderColor);
  // ResolveRadioGroup left at most one unwritten checked button per group, so few widgets of a
  // group show on.
  if (field->checked) {
    PutStateName(widget, kNameAS, field->name);
  } else {
    PutName(widget, kNameAS, kNameOff);
  }
  // The on state is named by the field's T, the same name that V and AS use.
  DrawMarkStates(widget, field, field->name, start.form.resources);
  fields::FinishWriter(field, widget);
}

}  // namespace tavex
