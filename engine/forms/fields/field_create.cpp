// Creating the seven kinds of field records.
#include <cstring>

#include "engine/core/document/page_list.h"
#include "engine/forms/fields/fields.h"
#include "engine/forms/fields/fields_detail.h"
#include "engine/forms/loaded/forms_extension.h"

namespace tavex {
namespace fields {

// Copies text with its terminating zero into memory from the context. For example, "Helv" takes 5
// bytes. text must not be null, since its length is taken first.
char* CopyText(EngineContext* context, const char* text) {
  const size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(EngineAlloc(context, size));
  std::memcpy(copy, text, size);
  return copy;
}

}  // namespace fields

namespace {

// The ZapfDingbats character '6', a check mark.
constexpr uint32_t kDefaultMarkChar = 0x36;

// A one-component colour with the value in the first slot and the other slots zero. 0.0 gives
// black and 1.0 gives white.
DeviceColor Gray(double value) { return DeviceColor{1, {value, 0, 0, 0}}; }

// Sets every member, so members a kind never uses keep these values. All string pointers start
// null, so a failed creation frees only what was actually copied.
void FillDefaults(FieldRecord* field, FieldKind kind, EngineDocument* document,
                  uint32_t pageIndex, const Rect& rect) {
  field->kind = kind;
  field->document = document;
  field->written = 0;
  // Stays the Null object until a writer makes the widget.
  field->fieldObject = CosGetNull(document);
  field->pageIndex = pageIndex;
  field->name = nullptr;
  field->flags = 0;
  field->text = nullptr;
  // Helvetica 8 in black, resource name "Helv".
  field->font = FieldFont{1, 0, 8.0, Gray(0.0)};
  // A black border one point wide on a white background.
  field->box = FieldBox{rect, Gray(0.0), Gray(1.0), 1.0};
  field->captionInset = 1.0;
  field->maxLength = 0;
  field->alignment = 0;
  field->items = nullptr;
  field->itemCount = 0;
  field->markShape = kFieldMarkSquare;
  field->markChar = kDefaultMarkChar;
  field->checked = 0;
  field->groupName = nullptr;
}

// Frees only name and groupName, the strings NewField copies. text and items are still null while
// a field is being created.
void FreeStrings(EngineContext* context, FieldRecord* field) {
  EngineFree(context, field->name);
  EngineFree(context, field->groupName);
}

// A checked radio button leaves at most one unwritten checked button in its
// group; a group already written with a checked button keeps that one.
void ResolveRadioGroup(EngineDocument* document, FieldRecord* added, uint32_t handle) {
  // An unchecked button, or one with no group, changes no other button.
  if (!added->checked || !added->groupName) return;
  bool decided = false;
  // Only records with handles below the new one are visited, so the new button never compares with
  // itself.
  for (uint32_t i = 0; i < handle; ++i) {
    auto* other = static_cast<FieldRecord*>(document->createdFields->items[i]);
    if (other->kind != kFieldKindRadioButton || !other->checked || !other->groupName ||
        std::strcmp(other->groupName, added->groupName) != 0) {
      continue;
    }
    // A button that is already written keeps its checked state, so the new one gives way. An
    // unwritten earlier button is cleared instead. For example, if unwritten A and then B are
    // created checked in group "g", A ends unchecked. If A was already written, B ends unchecked.
    if (other->written) {
      decided = true;
    } else {
      other->checked = 0;
    }
  }
  if (decided) added->checked = 0;
}

// Checks the page and name, builds the record, and appends it to createdFields. The value returned
// by the append becomes the handle, which FieldGetRecord uses as an index into that list.
uint32_t NewField(EngineDocument* document, FieldKind kind, uint32_t pageIndex, const char* name,
                  const Rect& rect, const char* groupName = nullptr, uint8_t checked = 0) {
  EngineContext* context = document->context;
  // The page list is built on first use, so the page count below is valid.
  if (!document->pageList) DocBuildPageList(document);
  // pageIndex is 0-based. With 3 pages, index 3 raises out-of-bound.
  if (pageIndex >= DocGetPageCount(document)) RaiseError(context, err::kOutOfBound);
  if (!name) RaiseError(context, err::kInvalidObject);
  // Allocated only after both checks, so a raise above leaves nothing to free.
  auto* field = static_cast<FieldRecord*>(EngineAlloc(context, sizeof(FieldRecord)));
  FillDefaults(field, kind, document, pageIndex, rect);
  const uint32_t handle = EngineTry(
      context,
      [&] {
        field->name = fields::CopyText(context, name);
        if (kind == kFieldKindRadioButton && groupName) {
          field->groupName = fields::CopyText(context, groupName);
        }
        // Other kinds keep checked at 0 whatever the caller passed.
        if (kind == kFieldKindCheckBox || kind == kFieldKindRadioButton) field->checked = checked;
        // The list is made with the first created field.
        if (!document->createdFields) document->createdFields = PointerVectorNew(context, 1);
        FormsInstallExtension(document);
        // This runs last in the block. If any step fails, the record was never added to the list,
        // and the cleanup below can free it outright.
        return PointerVectorAppend(document->createdFields, field);
      },
      [&] {
        // Runs on failure: releases the copied strings and then the record itself.
        FreeStrings(context, field);
        EngineFree(context, field);
      });
  // Runs once the record is in the list, so the group check sees every earlier field.
  if (kind == kFieldKindRadioButton) ResolveRadioGroup(document, field, handle);
  return handle;
}

}  // namespace

// Each public constructor fixes the kind. Only the check box and radio button pass a checked
// state, and only the radio button passes a group.
uint32_t FieldNewPushButton(EngineDocument* document, uint32_t pageIndex, const char* name,
                            Rect rect) {
  return NewField(document, kFieldKindPushButton, pageIndex, name, rect);
}

uint32_t FieldNewEditBox(EngineDocument* document, uint32_t pageIndex, const char* name,
                         Rect rect) {
  return NewField(document, kFieldKindEditBox, pageIndex, name, rect);
}

uint32_t FieldNewCheckBox(EngineDocument* document, uint32_t pageIndex, const char* name,
                          Rect rect, uint8_t checked) {
  return NewField(document, kFieldKindCheckBox, pageIndex, name, rect, nullptr, checked);
}

uint32_t FieldNewRadioButton(EngineDocument* document, uint32_t pageIndex, const char* name,
                             Rect rect, const char* groupName, uint8_t checked) {
  return NewField(document, kFieldKindRadioButton, pageIndex, name, rect, groupName, checked);
}

uint32_t FieldNewListBox(EngineDocument* document, uint32_t pageIndex, const char* name,
                         Rect rect) {
  return NewField(document, kFieldKindListBox, pageIndex, name, rect);
}

uint32_t FieldNewComboBox(EngineDocument* document, uint32_t pageIndex, const char* name,
                          Rect rect) {
  return NewField(document, kFieldKindComboBox, pageIndex, name, rect);
}

uint32_t FieldNewSignature(EngineDocument* document, uint32_t pageIndex, const char* name,
                           Rect rect) {
  return NewField(document, kFieldKindSignature, pageIndex, name, rect);
}

// The Ref variants take the rectangle by pointer and dereference it, so rect must not be null.
uint32_t FieldNewPushButtonRef(EngineDocument* document, uint32_t pageIndex, const Rect* rect,
                               const char* name) {
  return FieldNewPushButton(document, pageIndex, name, *rect);
}

uint32_t FieldNewEditBoxRef(EngineDocument* document, uint32_t pageIndex, const Rect* rect,
                            const char* name) {
  return FieldNewEditBox(document, pageIndex, name, *rect);
}

uint32_t FieldNewCheckBoxRef(EngineDocument* document, uint32_t pageIndex, const Rect* rect,
                             const char* name, uint8_t checked) {
  return FieldNewCheckBox(document, pageIndex, name, *rect, checked);
}

uint32_t FieldNewRadioButtonRef(EngineDocument* document, uint32_t pageIndex, const Rect* rect,
                                const char* name, const char* groupName, uint8_t checked) {
  return FieldNewRadioButton(document, pageIndex, name, *rect, groupName, checked);
}

uint32_t FieldNewListBoxRef(EngineDocument* document, uint32_t pageIndex, const Rect* rect,
                            const char* name) {
  return FieldNewListBox(document, pageIndex, name, *rect);
}

uint32_t FieldNewComboBoxRef(EngineDocument* document, uint32_t pageIndex, const Rect* rect,
                             const char* name) {
  return FieldNewComboBox(document, pageIndex, name, *rect);
}

uint32_t FieldNewSignatureRef(EngineDocument* document, uint32_t pageIndex, const Rect* rect,
                              const char* name) {
  return FieldNewSignature(document, pageIndex, name, *rect);
}

}  // namespace tavex
