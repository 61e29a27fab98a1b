// The record of a form field created through the engine. Fields are kept
// with their document until it is saved: the record holds what the setters
// chose, and the writers turn it into a widget dictionary with its
// appearance streams at the save.
#pragma once

#include <cstdint>

#include "engine/core/base/device_color.h"
#include "engine/core/base/writers.h"
#include "engine/core/document/document.h"
#include "engine/core/objects/cos.h"

namespace tavex {

enum FieldKind : uint32_t {
  kFieldKindPushButton = 0,
  kFieldKindEditBox = 1,
  kFieldKindCheckBox = 2,
  kFieldKindRadioButton = 3,
  kFieldKindListBox = 4,
  kFieldKindComboBox = 5,
  kFieldKindSignature = 6,
};

// A colour whose first component is exactly this stands for no colour: its
// MK entry is left out and the push-button bevel draws no border.
inline constexpr double kFieldNoColor = 3499.0;

inline bool FieldColorIsNone(const DeviceColor& color) {
  return color.values[0] == kFieldNoColor;
}

// The text style of a field.
struct FieldFont {
  // 1: fontNumber is a StandardFont number 0-13; 0: it is an index into the
  // document's font list.
  uint8_t standard;
  uint32_t fontNumber;
  double size;  // points
  DeviceColor color;
};

// The widget's box.
struct FieldBox {
  // Left, bottom, right, top in the page's default user space.
  Rect rect;
  DeviceColor borderColor;      // MK BC
  DeviceColor backgroundColor;  // MK BG
  double borderWidth;
};

// Check-box and radio-button mark shapes; any other value draws a square.
enum FieldMarkShape : uint32_t {
  kFieldMarkSquare = 0,
  kFieldMarkCircle = 1,
};

// One created field. Strings are owned copies allocated from the
// document's context. Members that a kind does not use keep their defaults
// and are never read for it.
struct FieldRecord {
  FieldKind kind;
  EngineDocument* document;
  uint8_t written;         // 1 once the field's objects have been made
  CosObject* fieldObject;  // the widget once written, else the Null object
  uint32_t pageIndex;      // 0-based
  // The field's T; for a radio button the name of its on state.
  char* name;
  uint32_t flags;  // PDF field flags (Ff bits)

  // Push button, edit box, list box, combo box: the caption of a push
  // button, the value of the others; null when none was set.
  char* text;
  // Every kind but the signature field; a check box or radio button uses
  // only the colour, for its mark.
  FieldFont font;
  // Every kind; a signature field uses only the rectangle.
  FieldBox box;
  // Push button: inset of the caption box and width of the bevel, in points.
  double captionInset;
  // Edit box: maximum length (0 for none) and text position 0-8 (row x 3 +
  // column, rows top, middle, bottom; columns left, centre, right).
  uint32_t maxLength;
  uint32_t alignment;
  // List box, combo box: the items, owned, itemCount of them.
  char** items;
  uint32_t itemCount;
  // Check box, radio button.
  uint32_t markShape;  // FieldMarkShape
  uint32_t markChar;   // ZapfDingbats character code of the mark
  uint8_t checked;
  // Radio button: the group's T, or null when the button has no group.
  char* groupName;
};

// The record behind a field handle; raises 7 "Out Of Bound" when the
// handle is not below the count of created fields.
FieldRecord* FieldGetRecord(EngineDocument* document, uint32_t handle);

}  // namespace tavex
