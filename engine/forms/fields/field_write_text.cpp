// The writers of edit boxes, combo boxes and list boxes: a widget that is
// its own field, with one appearance and a default appearance (DA).
#include <cstring>

#include "engine/core/document/document.h"
#include "engine/core/document/entry_writers.h"
#include "engine/forms/appearance/field_appearance.h"
#include "engine/forms/fields/fields_detail.h"

namespace tavex {
namespace {

// The field flags each kind lets into the file; ReadOnly, Required and
// NoExport are never among them.
constexpr uint32_t kEditBoxFlags = 0xD03000;  // Multiline, Password, DoNotSpellCheck, DoNotScroll
constexpr uint32_t kComboBoxFlags = 0x4C0000;  // Edit, DoNotSpellCheck, DoNotScroll
constexpr uint32_t kListBoxFlags = 0x280000;  // MultiSelect, DoNotScroll
constexpr int32_t kComboFlag = 0x20000;

// The widget of a text or choice field up to its V/DV, put into Fields.
CosObject* StartTextWidget(EngineDocument* document, FieldRecord* field,
                           const fields::WriterStart& start, WellKnownName fieldType,
                           bool emptyValue) {
  CosObject* widget = fields::NewWidget(document, fieldType);
  CosArrayAppend(start.form.fields, widget);
  fields::PutNamePageAndRect(widget, field, start.page);
  fields::PutTextValue(widget, field->text, emptyValue);
  PutInteger(widget, kNameF, fields::kWidgetPrintFlag);
  return widget;
}

// Draws the normal appearance and, once the font is in the form's
// resources, puts DA.
template <class Draw>
void DrawWithDefaultAppearance(CosObject* widget, FieldRecord* field, CosObject* formResources,
                               Draw&& draw) {
  CosObject* form =
      FieldNewAppearanceStream(widget, kFieldAppearanceNormal, nullptr, field->box.rect);
  fields::DrawAppearance(form, formResources, [&](PageCanvas* canvas) {
    draw(canvas);
    FieldMakeDA(widget, canvas, field->font);
  });
}

// Opt: one string per item, then extra when not null.
void PutOptions(CosObject* widget, const FieldRecord* field, const char* extra) {
  EngineDocument* document = widget->document;
  CosObject* options = CosNewArray(document, 0, field->itemCount + (extra ? 1 : 0) + 1);
  CosDictPutOrFree(widget, kNameOpt, options);
  for (uint32_t i = 0; i < field->itemCount; ++i) {
    CosArrayAppendOrFree(options, fields::NewTextString(document, field->items[i]));
  }
  if (extra) CosArrayAppendOrFree(options, fields::NewTextString(document, extra));
}

}  // namespace

void FieldWriteEditBox(EngineDocument* document, uint32_t handle) {
  FieldRecord* field = FieldGetRecord(document, handle);
  const fields::WriterStart start = fields::BeginWriter(document, field);
  CosObject* widget = StartTextWidget(document, field, start, kNameTx, true);
  PutInteger(widget, kNameFf, static_cast<int32_t>(field->flags & kEditBoxFlags));
  // The edit box's alignment is a position row x 3 + column; Q is the column.
  PutInteger(widget, kNameQ, static_cast<int32_t>((field->alignment & 0xFF) % 3));
  if (field->maxLength != 0) PutInteger(widget, kNameMaxLen, static_cast<int32_t>(field->maxLength));
  fields::AppendToPageAnnots(start.page, widget);
  FieldPutMKColors(widget, field->box.backgroundColor, field->box.borderColor);
  DrawWithDefaultAppearance(widget, field, start.form.resources,
                            [&](PageCanvas* canvas) { FieldDrawTextAppearance(canvas, field); });
  fields::FinishWriter(field, widget);
}

void FieldWriteComboBox(EngineDocument* document, uint32_t handle) {
  FieldRecord* field = FieldGetRecord(document, handle);
  const fields::WriterStart start = fields::BeginWriter(document, field);
  CosObject* widget = StartTextWidget(document, field, start, kNameCh, true);
  PutInteger(widget, kNameFf, static_cast<int32_t>(field->flags & kComboBoxFlags) | kComboFlag);
  PutInteger(widget, kNameQ, 0);
  fields::AppendToPageAnnots(start.page, widget);
  FieldPutMKColors(widget, field->box.backgroundColor, field->box.borderColor);
  PutOptions(widget, field, nullptr);
  DrawWithDefaultAppearance(widget, field, start.form.resources,
                            [&](PageCanvas* canvas) { FieldDrawComboBox(canvas, field); });
  fields::FinishWriter(field, widget);
}

void FieldWriteListBox(EngineDocument* document, uint32_t handle) {
  FieldRecord* field = FieldGetRecord(document, handle);
  const fields::WriterStart start = fields::BeginWriter(document, field);
  CosObject* widget = StartTextWidget(document, field, start, kNameCh, false);
  PutInteger(widget, kNameFf, static_cast<int32_t>(field->flags & kListBoxFlags));
  PutInteger(widget, kNameQ, 0);
  fields::AppendToPageAnnots(start.page, widget);
  FieldPutMKColors(widget, field->box.backgroundColor, field->box.borderColor);
  // The selection is the last item equal to the text; a text that is no
  // item becomes one more option, selected.
  uint32_t selection = kFieldNoSelection;
  for (uint32_t i = 0; field->text && i < field->itemCount; ++i) {
    if (std::strcmp(field->items[i], field->text) == 0) selection = i;
  }
  const bool appended = field->text && selection == kFieldNoSelection;
  if (appended) selection = field->itemCount;
  PutOptions(widget, field, appended ? field->text : nullptr);
  if (field->text) {
    CosObject* selected = CosNewArray(document, 0, 1);
    CosDictPutOrFree(widget, kNameI, selected);
    CosArrayAppendOrFree(selected, CosNewInteger(document, 0, static_cast<int32_t>(selection)));
  }
  uint32_t topIndex = kFieldNoTopIndex;
  DrawWithDefaultAppearance(widget, field, start.form.resources, [&](PageCanvas* canvas) {
    FieldDrawListBox(canvas, field, field->items, field->itemCount, selection, &topIndex);
  });
  if (topIndex != kFieldNoTopIndex) PutInteger(widget, kNameTI, static_cast<int32_t>(topIndex));
  fields::FinishWriter(field, widget);
}

}  // namespace tavex
