// The setters of created fields: they change the record only; the writers
// read it at the save.
#include "engine/content/fonts/document_fonts.h"
#include "engine/forms/fields/fields.h"
#include "engine/forms/fields/fields_detail.h"

namespace tavex {
namespace {

// Each option bit and the PDF field flag (Ff) it stands for.
struct FlagTranslation {
  // The caller's option bit.
  uint32_t option;
  // The Ff bit it turns into.
  uint32_t fieldFlag;
};

// Each option that is set adds its flag. For example, Required with Multiline gives 0x2 | 0x1000 =
// 0x1002.
constexpr FlagTranslation kFlagTranslations[] = {
    {kFieldOptionRequired, 0x2},           {kFieldOptionReadOnly, 0x1},
    {kFieldOptionNoExport, 0x4},           {kFieldOptionMultiline, 0x1000},
    {kFieldOptionPassword, 0x2000},        {kFieldOptionEdit, 0x40000},
    {kFieldOptionMultiSelect, 0x200000},   {kFieldOptionDoNotSpellCheck, 0x400000},
    {kFieldOptionDoNotScroll, 0x800000},
};

bool IsMarkKind(uint32_t kind) {
  return kind == kFieldKindCheckBox || kind == kFieldKindRadioButton;
}

bool IsChoiceKind(uint32_t kind) {
  return kind == kFieldKindListBox || kind == kFieldKindComboBox;
}

// The kinds that carry a caption or value.
bool HasText(uint32_t kind) {
  // Check boxes, radio buttons and signature fields have no text.
  return kind == kFieldKindPushButton || kind == kFieldKindEditBox || IsChoiceKind(kind);
}

}  // namespace

void FieldSetBorderStyle(EngineDocument* document, uint32_t handle, DeviceColor border,
                         DeviceColor background, double borderWidth) {
  FieldRecord* field = FieldGetRecord(document, handle);
  // A kind for which fields::HasFontAndBox is false is left unchanged, with no error.
  if (!fields::HasFontAndBox(field->kind)) return;
  field->box.borderColor = border;
  field->box.backgroundColor = background;
  field->box.borderWidth = borderWidth;
}

void FieldSetBorderStyleRef(EngineDocument* document, uint32_t handle, const DeviceColor* border,
                            const DeviceColor* background, double borderWidth) {
  FieldSetBorderStyle(document, handle, *border, *background, borderWidth);
}

void FieldSetFont(EngineDocument* document, uint32_t handle, uint32_t fontIndex, double size,
                  DeviceColor color) {
  FieldRecord* field = FieldGetRecord(document, handle);
  if (!fields::HasFontAndBox(field->kind)) return;
  // Size and colour change even when fontIndex is then rejected.
  field->font.size = size;
  field->font.color = color;
  // An index beyond the font list keeps the font chosen before.
  if (fontIndex >= DocFontCount(document)) return;
  const FontRecord* font = DocGetFont(document, static_cast<int32_t>(fontIndex));
  // A standard font is stored by its standard number, so the DA can use its short name. Any other
  // font is stored by its index in the document list. For example, index 2 holding standard font 4
  // stores standard = 1 and fontNumber = 4.
  if (font->kind == kFontStandard) {
    field->font.standard = 1;
    field->font.fontNumber = font->standard;
  } else {
    field->font.standard = 0;
    field->font.fontNumber = fontIndex;
  }
}

void FieldSetFontRef(EngineDocument* document, uint32_t handle, uint32_t fontIndex, double size,
                     const DeviceColor* color) {
  FieldSetFont(document, handle, fontIndex, size, *color);
}

void FieldSetText(EngineDocument* document, uint32_t handle, const char* text) {
  FieldRecord* field = FieldGetRecord(document, handle);
  if (!HasText(field->kind)) return;
  // The copy is made before the old text is freed, so a failed copy keeps the old text. A null
  // text clears the value.
  char* copy = text ? fields::CopyText(document->context, text) : nullptr;
  EngineFree(document->context, field->text);
  field->text = copy;
}

void FieldAddItem(EngineDocument* document, uint32_t handle, const char* text) {
  FieldRecord* field = FieldGetRecord(document, handle);
  if (!IsChoiceKind(field->kind)) return;
  EngineContext* context = document->context;
  // A null item raises only for list and combo boxes. Other kinds return earlier.
  if (!text) RaiseError(context, err::kInvalidObject);
  // The copy is made first, and the array grows by one slot per call. For example, the third item
  // reallocates to three pointers.
  char* copy = fields::CopyText(context, text);
  EngineTry(
      context,
      [&] {
        field->items = static_cast<char**>(
            EngineRealloc(context, field->items, (field->itemCount + 1) * sizeof(char*)));
      },
      [&] { EngineFree(context, copy); });
  // The count rises only after the slot exists.
  field->items[field->itemCount++] = copy;
}

void FieldSetFlags(EngineDocument* document, uint32_t handle, uint32_t options) {
  FieldRecord* field = FieldGetRecord(document, handle);
  if (!fields::HasFontAndBox(field->kind)) return;
  // The flags are replaced, not merged. Option bits missing from the table are dropped.
  uint32_t flags = 0;
  for (const FlagTranslation& translation : kFlagTranslations) {
    if (options & translation.option) flags |= translation.fieldFlag;
  }
  field->flags = flags;
}

void FieldSetMaxLength(EngineDocument* document, uint32_t handle, uint32_t maxLength) {
  FieldRecord* field = FieldGetRecord(document, handle);
  if (field->kind == kFieldKindEditBox) field->maxLength = maxLength;
}

void FieldSetAlignment(EngineDocument* document, uint32_t handle, uint32_t alignment) {
  FieldRecord* field = FieldGetRecord(document, handle);
  // Stored as given, only for edit boxes.
  if (field->kind == kFieldKindEditBox) field->alignment = alignment;
}

void FieldSetCheckStyle(EngineDocument* document, uint32_t handle, uint32_t markChar,
                        uint32_t markShape) {
  FieldRecord* field = FieldGetRecord(document, handle);
  if (!IsMarkKind(field->kind)) return;
  field->markChar = markChar;
  // Other shape values draw a square, as FieldMarkShape notes.
  field->markShape = markShape;
}

void FieldSetCaptionInset(EngineDocument* document, uint32_t handle, double inset) {
  FieldRecord* field = FieldGetRecord(document, handle);
  // Only push buttons use the inset.
  if (field->kind == kFieldKindPushButton) field->captionInset = inset;
}

}  // namespace tavex
