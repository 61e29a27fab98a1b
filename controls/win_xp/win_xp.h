#pragma once

#include <QObject>

// Marks a form as using the themed look. Linux has no application manifest or
// common-controls version, so all that is left of it is guarding its own
// placement: one instance, on a form.
class TWinXP : public QObject {
  Q_OBJECT

 public:
  // Throws std::runtime_error "Control parent must be a form!" when `owner`
  // is no form (a top-level widget), and "Only one instance of TWinXP allowed
  // on form" when the form already holds one; the object is then not created.
  explicit TWinXP(QObject* owner);
};
