// The writer of signature fields: a widget without appearance, colours or
// font. A pending signature is written by the signing layer in a widget of
// its own.
#include "engine/core/document/document.h"
#include "engine/core/document/entry_writers.h"
#include "engine/forms/fields/fields_detail.h"

namespace tavex {
void FieldWriteSignature(EngineDocument* document, uint32_t handle) {
  FieldRecord* field = FieldGetRecord(document, handle);
  const fields::WriterStart start = fields::BeginWriter(document, field);
  CosObject* widget = fields::NewWidget(document, kNameSig);
  CosArrayAppend(start.form.fields, widget);
  PutInteger(widget, kNameFf, 0);
  fields::PutText(widget, kNameT, field->name);
  CosDictPut(widget, WellKnownAtom(document->context, kNameP), start.page);
  fields::PutRect(widget, field->box.rect);
  PutInteger(widget, kNameF, fields::kWidgetPrintFlag);
  fields::AppendToPageAnnots(start.page, widget);
  fields::FinishWriter(field, widget);
}

}  // namespace tavex
