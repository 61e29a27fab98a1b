// The bevel colours of push buttons and the inverse text colour of a
// list-box selection.
#include "engine/forms/appearance/appearance_detail.h"
#include "engine/forms/appearance/field_appearance.h"

namespace tavex {
namespace {

// Every component through f; no colour for a count the canvas cannot write.
template <class F>
DeviceColor MapComponents(DeviceColor color, F f) {
  if (color.components != 1 && color.components != 3 && color.components != 4) {
    return DeviceColor{1, {kFieldNoColor, 0, 0, 0}};
  }
  DeviceColor result{color.components, {0, 0, 0, 0}};
  for (uint32_t i = 0; i < color.components; ++i) result.values[i] = f(color.values[i]);
  return result;
}

}  // namespace

DeviceColor FieldColorLighter(DeviceColor color) {
  return MapComponents(color, [](double c) { return (1.0 + c) * 0.5; });
}

DeviceColor FieldColorDarker(DeviceColor color) {
  return MapComponents(color, [](double c) { return c * 0.5; });
}

namespace appearance {

DeviceColor InverseColor(DeviceColor color) {
  DeviceColor result{color.components, {0, 0, 0, 0}};
  for (uint32_t i = 0; i < 4; ++i) result.values[i] = 1.0 - color.values[i];
  return result;
}

}  // namespace appearance
}  // namespace tavex
