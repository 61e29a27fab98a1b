#pragma once

#include <QImage>

#include "controls/adv_button/adv_custom_control.h"
#include "controls/adv_button/button_faces.h"

class QKeyEvent;

// The push button of the application's forms: soft vertical gradients, a
// rounded dark-blue border, an orange frame while the mouse is over it, a blue
// frame while it is the form's default button, a glyph left of a centred
// caption, and a focus rectangle.
class TAdvButton : public TAdvCustomControl {
  Q_OBJECT

 public:
  explicit TAdvButton(QWidget* parent = nullptr);
  ~TAdvButton() override;

  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }
  QString Caption() const { return caption_; }
  void SetCaption(const QString& value);
  bool Default() const { return default_; }
  const QImage& Glyph() const { return glyph_; }
  TAdvQuality Quality() const { return quality_; }
  bool ShowAccelChar() const { return showAccelChar_; }
  bool ShowFocusRect() const { return showFocusRect_; }

  // Every button of the form recomputes its frame.
  virtual void SetDefault(bool value);
  // A picture without transparency of its own is made transparent where it
  // has the colour of its bottom-left pixel.
  virtual void SetGlyph(const QImage& value);
  virtual void SetQuality(TAdvQuality value);
  virtual void SetShowAccelChar(bool value);
  virtual void SetShowFocusRect(bool value);

  // Default, and the form's active control is no TAdvCustomControl.
  bool DefaultFramed() const;
  // Enter while the button has the focus or is the framed default button;
  // Escape without Shift, Ctrl or Alt on a Cancel button.
  bool WantsDialogKey(const QKeyEvent& key) const;

  const QImage& NormalFace() const { return normalFace_; }

 protected:
  void SizeChanged() override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void RebuildFaces();
  // The caption's accelerator: clicks when the button can take the focus.
  void AcceleratorPressed();
  void GrabMnemonic();

  bool cancel_ = false;
  QString caption_;
  bool default_ = false;
  QImage glyph_;
  TAdvQuality quality_ = bqMiddle;
  bool showAccelChar_ = true;
  bool showFocusRect_ = true;
  int mnemonicId_ = 0;
  QImage normalFace_, pressedFace_, hotFrame_, defaultFrame_;
};
