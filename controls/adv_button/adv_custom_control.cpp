#include "controls/adv_button/adv_custom_control.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>

TAdvCustomControl::TAdvCustomControl(QWidget* parent) : QWidget(parent) {
  // Every focus change anywhere may change how the form's buttons frame
  // themselves (the default button loses its frame to a focused button).
  focusWatch_ =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if ((old && old->window() == window()) || (now && now->window() == window())) {
          FocusChanged();
        }
      });
}

TAdvCustomControl::~TAdvCustomControl() {
  // QWidget's destructor gives the focus away, after this part is gone.
  disconnect(focusWatch_);
}

void TAdvCustomControl::EndUpdate() {
  updateLocked_ = false;
  update();
}

void TAdvCustomControl::Invalidate() {
  if (!updateLocked_) update();
}

bool TAdvCustomControl::CanFocus() const {
  return isEnabled() && isVisible();
}

void TAdvCustomControl::BroadcastFocusChanged() {
  const auto controls = window()->findChildren<TAdvCustomControl*>();
  for (TAdvCustomControl* control : controls) control->FocusChanged();
  if (window() == this) FocusChanged();
}

void TAdvCustomControl::DoClick() {
  // Setting a form's modal result to "none" does not end its modal display.
  if (auto* dialog = qobject_cast<QDialog*>(window()); dialog && modalResult_ != 0) {
    dialog->done(modalResult_);
  }
  if (OnClick) OnClick(this);
}

void TAdvCustomControl::EnabledChanged() { Invalidate(); }

void TAdvCustomControl::FocusChanged() {
  if (hasFocus()) {
    SetStateBits(kFocused);
  } else {
    ClearStateBits(kFocused | kPressed);
  }
  activeIsAdvControl_ = qobject_cast<TAdvCustomControl*>(window()->focusWidget()) != nullptr;
  Invalidate();
}

void TAdvCustomControl::MouseDownNotify() {
  setFocus(Qt::MouseFocusReason);
  SetStateBits(kPressed);
  Invalidate();
}

void TAdvCustomControl::MouseEnterNotify() {
  SetStateBits(kHot);
  Invalidate();
  if (OnMouseEnter) OnMouseEnter(this);
}

void TAdvCustomControl::MouseLeaveNotify() {
  ClearStateBits(kHot);
  Invalidate();
  if (OnMouseLeave) OnMouseLeave(this);
}

void TAdvCustomControl::MouseUpNotify() {
  if (!(state_ & kPressed)) return;
  ClearStateBits(kPressed);
  Invalidate();
  if ((state_ & kHot) && (state_ & kFocused)) DoClick();
}

void TAdvCustomControl::ParentColorChanged() { update(); }

void TAdvCustomControl::TextChanged() { Invalidate(); }

void TAdvCustomControl::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  switch (event->type()) {
    case QEvent::EnabledChange: EnabledChanged(); break;
    case QEvent::PaletteChange: ParentColorChanged(); break;
    default: break;
  }
}

void TAdvCustomControl::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  MouseEnterNotify();
}

void TAdvCustomControl::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  MouseLeaveNotify();
}

void TAdvCustomControl::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) MouseDownNotify();
}

void TAdvCustomControl::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  MouseMoveNotify();
}

void TAdvCustomControl::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // A pressed control holds the mouse, so no leave arrives while the button
  // is down: whether the pointer is still over it is decided here.
  if (rect().contains(event->position().toPoint())) {
    SetStateBits(kHot);
  } else {
    ClearStateBits(kHot);
  }
  MouseUpNotify();
}

void TAdvCustomControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SizeChanged();
}
