// Turning created fields into PDF objects: one writer per kind, and the
// pieces they share: the AcroForm skeleton, widget annotations, MK colours,
// appearance Form XObjects and the default appearance (DA).
#pragma once

#include <cstdint>

#include "engine/content/canvas/canvas.h"
#include "engine/core/base/device_color.h"
#include "engine/core/base/writers.h"
#include "engine/core/document/document.h"
#include "engine/core/objects/cos.h"
#include "engine/forms/fields/field_record.h"

namespace tavex {

// The writers: each builds the widget of the record behind the handle with
// its appearance streams, then sets written and fieldObject.
void FieldWritePushButton(EngineDocument* document, uint32_t handle);
void FieldWriteEditBox(EngineDocument* document, uint32_t handle);
void FieldWriteCheckBox(EngineDocument* document, uint32_t handle);
void FieldWriteRadioButton(EngineDocument* document, uint32_t handle);
void FieldWriteListBox(EngineDocument* document, uint32_t handle);
void FieldWriteComboBox(EngineDocument* document, uint32_t handle);
void FieldWriteSignature(EngineDocument* document, uint32_t handle);

// Which appearance FieldNewAppearanceStream makes.
enum FieldAppearanceKind : uint32_t {
  kFieldAppearanceNormal = 0,    // N
  kFieldAppearanceRollover = 1,  // R
  kFieldAppearanceDown = 2,      // D
};

// A new empty Form XObject the size of rect, put into the widget's AP under
// the appearance's key (other values of which: N), or under the state name
// in the dictionary there when state is not null.
CosObject* FieldNewAppearanceStream(CosObject* widget, uint32_t which, const char* state,
                                    Rect rect);
// A canvas at 72 dpi over an appearance Form XObject: its Resources as
// found, its BBox's size, a blank line end.
PageCanvas* FieldOpenAppearanceCanvas(CosObject* form);
// Puts MK with BC and BG; a colour that is no colour is left out.
void FieldPutMKColors(CosObject* widget, DeviceColor background, DeviceColor border);

// The DA name of a standard font ("Helv" for 0 and for unknown numbers);
// for a document font the key under which the canvas's current font sits
// in its resources.
const char* FieldFontResourceName(PageCanvas* canvas, uint32_t fontNumber, uint8_t standard);
// Puts DA, "/name size Tf" and the colour operator, every number with two
// decimals and a point whatever the locale. When the canvas has form
// resources (the AcroForm's DR), the font is put into their Font
// dictionary and DA names it by its key there: a standard font under its
// short name unless that key holds another font; otherwise a key that
// already holds the same font, or a new "Fnt" key.
void FieldMakeDA(CosObject* dict, PageCanvas* canvas, FieldFont font);

// FieldAddWidget's code: FT by (code AND 0x78), H /P by bit 0x8, and how
// the value is written by the whole code.
enum FieldWidgetCode : uint8_t {
  kWidgetCodeNone = 0,
  kWidgetCodeButton = 8,
  kWidgetCodeButtonNotListed = 9,
  kWidgetCodeButtonState = 10,
  kWidgetCodeButtonStateAlt = 11,
  kWidgetCodeText = 16,
  kWidgetCodeChoice = 32,
  kWidgetCodeChoiceValue = 33,
  kWidgetCodeChoiceValueAlt = 34,
  kWidgetCodeSignature = 64,
};

// A widget under a field (its Kids, with Parent) or under the AcroForm
// (its Fields): returns it, or the document's Null object when the page
// index is not below the page count.
CosObject* FieldAddWidget(CosObject* dict, uint32_t pageIndex, uint8_t code, uint32_t fieldFlags,
                          const char* name, const char* value, Rect rect,
                          uint16_t annotationFlags, uint8_t quadding);

}  // namespace tavex
