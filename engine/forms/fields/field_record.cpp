/*
 * Looks up the record behind a field handle in the document's list of created fields, raising on a
 * handle out of range.
 */
#include "engine/forms/fields/field_record.h"

#include "engine/core/base/vector.h"

namespace tavex {

FieldRecord* FieldGetRecord(EngineDocument* document, uint32_t handle) {
  const PointerVector* fields = document->createdFields;
  if (!fields || handle >= fields->count) RaiseError(document->context, err::kOutOfBound);
  return static_cast<FieldRecord*>(fields->items[handle]);
}

}  // namespace tavex
