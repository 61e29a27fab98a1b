// Creating interactive form fields. A field is created on a page and named
// by its handle, the record's index in the document's created-field list;
// setters adjust the record, and nothing becomes a PDF object until the
// document is saved (or an additional action is attached), when FieldWrite
// hands the record to the writer of its kind.
//
// Names, texts and items are WinAnsi (Windows-1252) bytes: the file holds
// them as PDF text strings, and a standard font draws them in
// WinAnsiEncoding.
#pragma once

#include <cstdint>

#include "engine/core/base/device_color.h"
#include "engine/core/base/writers.h"
#include "engine/core/document/document.h"
#include "engine/core/objects/cos.h"
#include "engine/forms/fields/field_record.h"

namespace tavex {

// The option bits of FieldSetFlags; each stands for one PDF field flag.
enum FieldOptionFlags : uint32_t {
  kFieldOptionRequired = 0x1,
  kFieldOptionReadOnly = 0x2,
  kFieldOptionNoExport = 0x4,
  kFieldOptionMultiline = 0x8,
  kFieldOptionPassword = 0x10,
  kFieldOptionEdit = 0x20,
  kFieldOptionMultiSelect = 0x40,
  kFieldOptionDoNotSpellCheck = 0x80,
  kFieldOptionDoNotScroll = 0x100,
};

// Where FieldSetAdditionalAction puts an action: 0 under A in the field's
// own dictionary, the others under their key in its AA dictionary.
enum FieldTrigger : uint32_t {
  kFieldTriggerActivate = 0,        // A
  kFieldTriggerEnter = 1,           // E
  kFieldTriggerExit = 2,            // X
  kFieldTriggerDown = 3,            // D
  kFieldTriggerUp = 4,              // U
  kFieldTriggerFocus = 5,           // Fo
  kFieldTriggerBlur = 6,            // Bl
  kFieldTriggerKeystroke = 7,       // K
  kFieldTriggerFormat = 8,          // F
  kFieldTriggerValidate = 9,        // V
  kFieldTriggerCalculate = 10,      // C
};

// Creation: each returns the new field's handle. A page index not below
// the page count raises 7 "Out Of Bound" and a null name 0x10002; nothing
// is created then. The rectangle is left, bottom, right, top in the page's
// default user space.
uint32_t FieldNewPushButton(EngineDocument* document, uint32_t pageIndex, const char* name,
                            Rect rect);
uint32_t FieldNewEditBox(EngineDocument* document, uint32_t pageIndex, const char* name,
                         Rect rect);
uint32_t FieldNewCheckBox(EngineDocument* document, uint32_t pageIndex, const char* name,
                          Rect rect, uint8_t checked);
// name is the button's on state; groupName (may be null) the radio group's
// field name. A checked button unchecks the unwritten checked buttons of
// its group, and is itself created unchecked when the group was already
// written with a checked button.
uint32_t FieldNewRadioButton(EngineDocument* document, uint32_t pageIndex, const char* name,
                             Rect rect, const char* groupName, uint8_t checked);
uint32_t FieldNewListBox(EngineDocument* document, uint32_t pageIndex, const char* name,
                         Rect rect);
uint32_t FieldNewComboBox(EngineDocument* document, uint32_t pageIndex, const char* name,
                          Rect rect);
uint32_t FieldNewSignature(EngineDocument* document, uint32_t pageIndex, const char* name,
                           Rect rect);

uint32_t FieldNewPushButtonRef(EngineDocument* document, uint32_t pageIndex, const Rect* rect,
                               const char* name);
uint32_t FieldNewEditBoxRef(EngineDocument* document, uint32_t pageIndex, const Rect* rect,
                            const char* name);
uint32_t FieldNewCheckBoxRef(EngineDocument* document, uint32_t pageIndex, const Rect* rect,
                             const char* name, uint8_t checked);
uint32_t FieldNewRadioButtonRef(EngineDocument* document, uint32_t pageIndex, const Rect* rect,
                                const char* name, const char* groupName, uint8_t checked);
uint32_t FieldNewListBoxRef(EngineDocument* document, uint32_t pageIndex, const Rect* rect,
                            const char* name);
uint32_t FieldNewComboBoxRef(EngineDocument* document, uint32_t pageIndex, const Rect* rect,
                             const char* name);
uint32_t FieldNewSignatureRef(EngineDocument* document, uint32_t pageIndex, const Rect* rect,
                              const char* name);

// Setters: a handle not below the count of created fields raises 7; a
// setter called for a kind it does not serve does nothing. Changes made
// after the field was written no longer reach the file.

// Push button to combo box.
void FieldSetBorderStyle(EngineDocument* document, uint32_t handle, DeviceColor border,
                         DeviceColor background, double borderWidth);
void FieldSetBorderStyleRef(EngineDocument* document, uint32_t handle, const DeviceColor* border,
                            const DeviceColor* background, double borderWidth);
// Push button to combo box: size and colour always; the font when the
// index names an entry of the document's font list.
void FieldSetFont(EngineDocument* document, uint32_t handle, uint32_t fontIndex, double size,
                  DeviceColor color);
void FieldSetFontRef(EngineDocument* document, uint32_t handle, uint32_t fontIndex, double size,
                     const DeviceColor* color);
// Push button (caption), edit, list and combo box (value); null clears it.
void FieldSetText(EngineDocument* document, uint32_t handle, const char* text);
// List and combo box; a null text raises 0x10002.
void FieldAddItem(EngineDocument* document, uint32_t handle, const char* text);
// Push button to combo box; options are FieldOptionFlags bits and replace
// the earlier ones.
void FieldSetFlags(EngineDocument* document, uint32_t handle, uint32_t options);
// Edit box.
void FieldSetMaxLength(EngineDocument* document, uint32_t handle, uint32_t maxLength);
void FieldSetAlignment(EngineDocument* document, uint32_t handle, uint32_t alignment);
// Check box and radio button: the ZapfDingbats code of the mark and the
// FieldMarkShape of the box.
void FieldSetCheckStyle(EngineDocument* document, uint32_t handle, uint32_t markChar,
                        uint32_t markShape);
// Push button, in points.
void FieldSetCaptionInset(EngineDocument* document, uint32_t handle, double inset);
// Every kind: writes the field now when it is not written yet, then puts
// the action (an action dictionary) where the FieldTrigger says; an action
// that is not a dictionary or a trigger above 10 only leaves an empty AA.
void FieldSetAdditionalAction(EngineDocument* document, uint32_t handle, CosObject* action,
                              uint32_t trigger);

// Turns an unwritten record into PDF objects; a written one is left alone.
void FieldWrite(EngineDocument* document, uint32_t handle);
// Frees the record and its strings; the handle is not checked.
void FieldFree(EngineDocument* document, uint32_t handle);

// The save hook: writes every unwritten field in creation order. The
// release hook: frees every record and the list.
void FieldsWritePending(EngineDocument* document);
void FieldsFreeAll(EngineDocument* document);

}  // namespace tavex
