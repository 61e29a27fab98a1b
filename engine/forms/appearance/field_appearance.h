// The appearance streams of created form fields: boxes, bevels, check marks,
// text laid out in one of nine positions and list-box lines, drawn through
// a canvas opened on the appearance Form XObject.
//
// Coordinates are canvas units of an appearance canvas: points, the origin
// at the top-left corner of the XObject's BBox, y growing downwards. W and
// H below are the canvas's width and height.
#pragma once

#include <cstdint>

#include "engine/content/canvas/canvas.h"
#include "engine/core/base/device_color.h"
#include "engine/forms/fields/field_record.h"

namespace tavex {

// One line of text to place in a box.
struct FieldTextLayout {
  const char* text;  // null shows nothing (an empty string is written)
  FieldFont font;
  // Only rect is read: the area in canvas units as x1, y1, x2, y2 in Rect
  // order (left, bottom, right, top); canvas y grows downwards, so y1
  // (rect.bottom) is the upper edge.
  FieldBox box;
  // Position row x 3 + column: rows top, middle, bottom; columns left,
  // centre, right. Other values place the text as 0 (top left).
  uint32_t alignment;
  double angle;  // degrees, counter-clockwise
};

// The selection of a list box with nothing selected, and the top index it
// reports when no line shows the selection.
inline constexpr uint32_t kFieldNoSelection = 0xFFFFFFFFu;
inline constexpr uint32_t kFieldNoTopIndex = 0xFFFFFFFFu;

// Every component c becomes (1 + c) / 2, or c / 2; a colour with a count
// other than 1, 3 or 4 gives no colour (gray kFieldNoColor).
DeviceColor FieldColorLighter(DeviceColor color);
DeviceColor FieldColorDarker(DeviceColor color);

// The line height of a list box as a multiple of the font's ascent: by
// standard font number, 1.6 for other fonts.
double FieldLineHeightFactor(uint8_t standard, uint32_t fontNumber);

// Selects the font, sets the text colour and shows the text at its
// position in the box. With shrink set the size drops in steps of 0.1 to
// the first that fits the box in width and ascent height, or to the first
// that is not above 0.
void FieldLayoutText(PageCanvas* canvas, uint8_t shrink, FieldTextLayout layout);

// The filled and outlined box with the text in its position, two units
// inside every edge, between "/Tx BMC " and "EMC ". Edit boxes.
void FieldDrawTextAppearance(PageCanvas* canvas, const FieldRecord* field);
// The same with the text in the middle left.
void FieldDrawComboBox(PageCanvas* canvas, const FieldRecord* field);
// The box with the items from the page that holds the selection, that one
// on a bar in the text colour with the text in the inverse colour.
// topIndex receives the first item shown, or kFieldNoTopIndex when nothing
// is selected or no whole line fits the box.
void FieldDrawListBox(PageCanvas* canvas, const FieldRecord* field, char* const* items,
                      uint32_t count, uint32_t selection, uint32_t* topIndex);
// The box (square or circle by markShape) and, when on, the ZapfDingbats
// mark centred in its upper 78 %.
void FieldDrawCheckMark(PageCanvas* canvas, const FieldRecord* field, uint8_t on);
// A raised button: light upper-left, dark lower-right bands of the caption
// inset's width, the caption centred inside.
void FieldDrawPushButtonNormal(PageCanvas* canvas, const FieldRecord* field);
// A pressed button: the inset becomes two thirds of its value (stored back
// into the record), dark upper-left, light lower-right, the caption one
// unit higher.
void FieldDrawPushButtonDown(PageCanvas* canvas, FieldRecord* field);
// The two bevel bands, the background inside them and, unless the border
// colour is no colour, the border.
void FieldDrawBevel(PageCanvas* canvas, const FieldRecord* field, DeviceColor upperLeft,
                    DeviceColor lowerRight);

}  // namespace tavex
