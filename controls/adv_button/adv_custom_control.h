#pragma once

#include <QWidget>
#include <functional>

// A base control that turns Qt's focus, mouse, enable, text, colour and size
// events into a small set of overridable notifications and keeps the visual
// state in three bits.
class TAdvCustomControl : public QWidget {
  Q_OBJECT

 public:
  // State bits; the state starts at kNoState.
  static constexpr int kNoState = 1;
  static constexpr int kHot = 2;      // the mouse is over the control
  static constexpr int kFocused = 4;  // the control has the focus
  static constexpr int kPressed = 8;  // the left button or the space bar is down on it

  explicit TAdvCustomControl(QWidget* parent = nullptr);
  ~TAdvCustomControl() override;

  int State() const { return state_; }
  // Whether the form's active control was one of these at the last focus
  // change.
  bool ActiveIsAdvControl() const { return activeIsAdvControl_; }

  void BeginUpdate() { updateLocked_ = true; }
  void EndUpdate();

  // Closes a dialog form with the control's modal result (when it has one),
  // then fires OnClick.
  void DoClick();

  int ModalResult() const { return modalResult_; }
  void SetModalResult(int value) { modalResult_ = value; }

  // The control and its parents are visible and enabled.
  bool CanFocus() const;

  // Makes every control of this one's form recompute its focus state, as a
  // focus change does.
  void BroadcastFocusChanged();

  std::function<void(TAdvCustomControl*)> OnClick;
  std::function<void(TAdvCustomControl*)> OnMouseEnter;
  std::function<void(TAdvCustomControl*)> OnMouseLeave;

 protected:
  // The notifications, in this order.
  virtual void EnabledChanged();
  virtual void FocusChanged();
  virtual void MouseDownNotify();
  virtual void MouseEnterNotify();
  virtual void MouseLeaveNotify();
  virtual void MouseMoveNotify() {}
  virtual void MouseUpNotify();
  virtual void ParentColorChanged();
  virtual void SizeChanged() {}
  virtual void TextChanged();

  // Repaints unless updates are locked.
  void Invalidate();
  void SetStateBits(int bits) { state_ |= bits; }
  void ClearStateBits(int bits) { state_ &= ~bits; }

  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool updateLocked_ = false;
  int state_ = kNoState;
  bool activeIsAdvControl_ = false;
  int modalResult_ = 0;
  QMetaObject::Connection focusWatch_;
};
