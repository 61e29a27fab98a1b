// The writer of signature fields: a widget without appearance, colours or
// font. A pending signature is written by the signing layer in a widget of
// its own.
#include "engine/core/document/document.h"
#include "engine/forms/fields/fields_detail.h"

namespace tavex {

void FieldWriteSignature(EngineDocument* document, uint32_t handle) {
  FieldRecord* field = FieldGetRecord(document, handle);
  const fields::WriterStart start = fields::BeginWriter(document, field);
  fields::FinishWriter(field, fields::NewListedWidget(document, field, start, kNameSig));
}

}  // namespace tavex
