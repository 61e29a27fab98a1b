// Writing created fields at the save, attaching actions, and freeing the
// records with their document.
#include "engine/content/fonts/document_fonts.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/objects/cos_put.h"
#include "engine/forms/fields/field_widgets.h"
#include "engine/forms/fields/fields.h"

namespace tavex {
namespace {

using FieldWriter = void (*)(EngineDocument* document, uint32_t handle);

// By FieldKind.
constexpr FieldWriter kWriters[] = {
    FieldWritePushButton, FieldWriteEditBox,  FieldWriteCheckBox, FieldWriteRadioButton,
    FieldWriteListBox,    FieldWriteComboBox, FieldWriteSignature,
};

// The key of each FieldTrigger; the first goes into the field's own
// dictionary, the others into its AA.
constexpr WellKnownName kTriggerKeys[] = {kNameA, kNameE,  kNameX, kNameD, kNameU, kNameFo,
                                          kNameBl, kNameK, kNameF, kNameV, kNameC};

}  // namespace

void FieldWrite(EngineDocument* document, uint32_t handle) {
  FieldRecord* field = FieldGetRecord(document, handle);
  if (field->written) return;
  kWriters[field->kind](document, handle);
  field->written = 1;
}

void FieldSetAdditionalAction(EngineDocument* document, uint32_t handle, CosObject* action,
                              uint32_t trigger) {
  EngineContext* context = document->context;
  FieldRecord* field = FieldGetRecord(document, handle);
  FieldWrite(document, handle);
  CosObject* widget = field->fieldObject;
  const Atom additionalKey = WellKnownAtom(context, kNameAA);
  CosObject* additional = CosDictGet(widget, additionalKey);
  if (CosGetKind(additional) != kCosDict) {
    additional = CosNewDict(document, 0, 1);
    CosDictPutOrFree(widget, additionalKey, additional);
  }
  if (CosGetKind(action) != kCosDict || trigger > kFieldTriggerCalculate) return;
  CosObject* target = trigger == kFieldTriggerActivate ? widget : additional;
  CosDictPut(target, WellKnownAtom(context, kTriggerKeys[trigger]), action);
}

void FieldFree(EngineDocument* document, uint32_t handle) {
  EngineContext* context = document->context;
  auto* field = static_cast<FieldRecord*>(document->createdFields->items[handle]);
  EngineFree(context, field->name);
  EngineFree(context, field->text);
  for (uint32_t i = 0; i < field->itemCount; ++i) EngineFree(context, field->items[i]);
  EngineFree(context, field->items);
  EngineFree(context, field->groupName);
  EngineFree(context, field);
}

void FieldsWritePending(EngineDocument* document) {
  if (!document->createdFields) return;
  bool wrote = false;
  for (uint32_t handle = 0; handle < document->createdFields->count; ++handle) {
    if (static_cast<FieldRecord*>(document->createdFields->items[handle])->written) continue;
    FieldWrite(document, handle);
    wrote = true;
  }
  // The appearances may show characters of TrueType fonts, or fonts, that
  // the embedding before them did not see: their subsets are made again.
  if (wrote) DocEmbedFonts(document);
}

void FieldsFreeAll(EngineDocument* document) {
  if (!document->createdFields) return;
  for (uint32_t handle = 0; handle < document->createdFields->count; ++handle) {
    FieldFree(document, handle);
  }
  PointerVectorFree(document->createdFields);
  document->createdFields = nullptr;
}

}  // namespace tavex
