// A number field that keeps its value apart from its text: the text shows
// the value to the field's decimals, the value keeps full precision until
// the user types a new one.
#pragma once

#include <QDoubleSpinBox>
#include <functional>

class TAdvSpinEdit : public QDoubleSpinBox {
  Q_OBJECT

 public:
  TAdvSpinEdit(QWidget* parent, double minimum, double maximum, double step, int decimals);

  double Value() const { return value_; }
  // Held to the field's range; fires OnChange.
  void SetValue(double value);
  void SetMinValue(double minimum);

  std::function<void()> OnChange;

 private:
  double value_ = 0;
  bool writing_ = false;
};
