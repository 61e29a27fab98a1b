/*
 * Lets a TWinXP exist only with a top-level widget owner that holds no other TWinXP.
 */
#include "controls/win_xp/win_xp.h"

#include <QWidget>
#include <stdexcept>

TWinXP::TWinXP(QObject* owner) : QObject(owner) {
  // A null or non-widget owner fails the cast and throws the form error.
  const auto* form = qobject_cast<QWidget*>(owner);
  if (!form || !form->isWindow()) throw std::runtime_error("Control parent must be a form!");
  // This instance is already among the owner's children.
  if (owner->findChildren<TWinXP*>(Qt::FindDirectChildrenOnly).size() >= 2) {
    throw std::runtime_error("Only one instance of TWinXP allowed on form");
  }
}
