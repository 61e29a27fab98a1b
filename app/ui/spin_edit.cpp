/*
 * The spin box shows the value rounded to its decimals while value_ keeps full precision. Writes
 * from the program pass through SetValue, whose writing_ flag mutes the box's own signal, so
 * OnChange fires once per write.
 */
#include "app/ui/spin_edit.h"

#include <algorithm>

TAdvSpinEdit::TAdvSpinEdit(QWidget* parent, double minimum, double maximum, double step,
                           int decimals)
    : QDoubleSpinBox(parent) {
  setDecimals(decimals);
  setRange(minimum, maximum);
  setSingleStep(step);
  value_ = minimum;
  setValue(minimum);
  connect(this, &QDoubleSpinBox::valueChanged, this, [this](double shown) {
    if (writing_) return;
    value_ = shown;
    if (OnChange) OnChange();
  });
}

void TAdvSpinEdit::SetValue(double value) {
  value_ = std::clamp(value, minimum(), maximum());
  writing_ = true;
  setValue(value_);
  writing_ = false;
  if (OnChange) OnChange();
}

void TAdvSpinEdit::SetMinValue(double value) {
  writing_ = true;
  setMinimum(value);
  writing_ = false;
  // setMinimum can raise the shown value without touching value_, so a lower value_ is raised
  // here, which also fires OnChange.
  if (value_ < value) SetValue(value);
}
