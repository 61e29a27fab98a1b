/*
 * Implements TAdvButton, a Qt push button that paints from four prebuilt gradient images: the
 * normal face, the pressed face, the hot frame and the default frame. RebuildFaces makes those
 * images from the current size, quality and state, and runs from the constructor, SizeChanged and
 * SetQuality. paintEvent only chooses among them and stretches them, then draws the border, corner
 * lines, glyph and caption over them. Keyboard input takes three routes: Alt plus the caption's
 * accelerator arrives through event() as the shortcut grabbed by GrabMnemonic, a plain space bar
 * replays the base class's mouse notifications, and WantsDialogKey settles Enter and Escape. The
 * hot, pressed and focused bits all come from the base class's State().
 */
#include "controls/adv_button/adv_button.h"

#include <QKeyEvent>
#include <QPainter>

#include "controls/adv_button/button_text.h"
#include "controls/adv_button/dialog_keys.h"
#include "controls/vcl/frame3d.h"

namespace {

// The dark blue of the rounded outline, and the lighter tone of the short lines that soften its
// corners.
const QColor kBorder(0, 60, 115);
const QColor kCornerLines(123, 150, 173);

}  // namespace

TAdvButton::TAdvButton(QWidget* parent) : TAdvCustomControl(parent) {
  InstallDialogKeyRouter();
  setFocusPolicy(Qt::StrongFocus);
  // The size is set before RebuildFaces, so the first faces are built for 73 by 25 pixels.
  resize(73, 25);
  RebuildFaces();
}

TAdvButton::~TAdvButton() = default;

void TAdvButton::SetCaption(const QString& value) {
  // Returning early on an unchanged caption avoids releasing and grabbing the shortcut again and
  // re-laying out the same text.
  if (value == caption_) return;
  caption_ = value;
  GrabMnemonic();
  TextChanged();
}

void TAdvButton::GrabMnemonic() {
  // The old shortcut is released first, so the previous caption's accelerator stops firing; an id
  // of 0 means none is held.
  if (mnemonicId_ != 0) releaseShortcut(mnemonicId_);
  const QKeySequence mnemonic = QKeySequence::mnemonic(caption_);
  // QKeySequence::mnemonic reads the letter after '&', so "&OK" gives Alt+O; a caption without one
  // gives an empty sequence and stores 0.
  mnemonicId_ = mnemonic.isEmpty() ? 0 : grabShortcut(mnemonic);
}

void TAdvButton::SetDefault(bool value) {
  if (value == default_) return;
  default_ = value;
  BroadcastFocusChanged();
}

void TAdvButton::SetGlyph(const QImage& value) {
  glyph_ = value;
  if (!glyph_.isNull() && !glyph_.hasAlphaChannel()) {
    const QImage mask = glyph_.createMaskFromColor(glyph_.pixel(0, glyph_.height() - 1),
                                                   Qt::MaskOutColor);
    // Only a glyph without alpha is changed, and it is converted to ARGB32 before its alpha
    // channel is replaced by the mask.
    glyph_ = glyph_.convertToFormat(QImage::Format_ARGB32);
    glyph_.setAlphaChannel(mask);
  }
  update();
}

void TAdvButton::SetQuality(TAdvQuality value) {
  if (value == quality_) return;
  quality_ = value;
  RebuildFaces();
  update();
}

void TAdvButton::SetShowAccelChar(bool value) {
  if (value == showAccelChar_) return;
  showAccelChar_ = value;
  update();
}

void TAdvButton::SetShowFocusRect(bool value) {
  if (value == showFocusRect_) return;
  showFocusRect_ = value;
  update();
}

bool TAdvButton::DefaultFramed() const { return default_ && !ActiveIsAdvControl(); }

bool TAdvButton::WantsDialogKey(const QKeyEvent& key) const {
  switch (key.key()) {
    case Qt::Key_Return:
    // Enter goes to the focused button, or to the default button while it shows its frame.
    case Qt::Key_Enter: return hasFocus() || DefaultFramed();
    case Qt::Key_Escape:
      return cancel_ &&
             !(key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    default: return false;
  }
}

void TAdvButton::SizeChanged() { RebuildFaces(); }

void TAdvButton::RebuildFaces() {
  // Higher quality means more gradient steps, and only bqHigh dithers them.
  const int steps = QualitySteps(quality_);
  const bool dither = quality_ == bqHigh;
  // With g = 1 the normal face is built to fit inside the frame: a 73 by 25 button gives a 67 by
  // 19 face, and with g = 0 a 71 by 23 one. The three frame images are always w-2 by h-2 and are
  // drawn at (1,1), just inside the one-pixel border.
  const int g = FaceInset(State()) ? 1 : 0;
  const QSize framed(width() - 2, height() - 2);
  normalFace_ = GradientFace(QSize(width() - 4 * g - 2, height() - 4 * g - 2), Qt::white,
                             QColor(239, 235, 231), steps, dither);
  pressedFace_ = GradientFace(framed, QColor(214, 207, 198), QColor(247, 243, 235), steps, dither);
  hotFrame_ = GradientFace(framed, QColor(255, 243, 206), QColor(231, 150, 0), steps, dither);
  defaultFrame_ = GradientFace(framed, QColor(206, 231, 255), QColor(109, 132, 239), steps, dither);
}

void TAdvButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width();
  const int h = height();
  const int state = State();
  const bool hot = state & kHot;
  const bool pressed = state & kPressed;
  painter.fillRect(rect(), palette().color(QPalette::Window));

  const bool frame = DrawsFrame(state, DefaultFramed());
  // While the mouse is over the button the orange hot frame is drawn in place of the blue default
  // frame.
  if (frame) painter.drawImage(1, 1, hot ? hotFrame_ : defaultFrame_);
  // The pressed face needs both bits, so a press dragged off the button shows the normal face.
  if (hot && pressed) {
    painter.drawImage(1, 1, pressedFace_);
  } else {
    // The face fills what the frame leaves; a face built for the other frame
    // state is stretched to it until the next rebuild.
    const int f = frame ? 1 : 0;
    // On a 73 by 25 button with a frame this is (3,3,67,19), which matches a face built with g =
    // 1; without a frame it is (1,1,71,23).
    painter.drawImage(QRect(2 * f + 1, 2 * f + 1, w - 2 - 4 * f, h - 2 - 4 * f), normalFace_);
  }

  if ((state & kFocused) && showFocusRect_) {
    QPen dotted(palette().color(QPalette::ButtonText), 1, Qt::DotLine);
    painter.setPen(dotted);
    // QPainter's one-pixel pen covers width plus one, so the dotted rectangle runs from 3 to w-4
    // on both axes.
    painter.drawRect(QRect(3, 3, w - 7, h - 7));
  }

  painter.setPen(kBorder);
  painter.setBrush(Qt::NoBrush);
  // The rectangle is one pixel smaller than the widget, so the pen's right and bottom edges stay
  // inside it.
  painter.drawRoundedRect(QRect(0, 0, w - 1, h - 1), 2.5, 2.5);
  painter.setPen(kCornerLines);
  LineToExclusive(painter, 0, 1, 2, 0);
  LineToExclusive(painter, w - 2, 0, w, 2);
  LineToExclusive(painter, 0, h - 2, 2, h);
  LineToExclusive(painter, w - 3, h, w, h - 3);

  QRect text = rect().adjusted(4, 4, -4, -4);
  // A pressed, hot button shifts its glyph and text one pixel right and down.
  if (hot && pressed) text.translate(1, 1);
  if (!glyph_.isNull()) {
    // The glyph is centred vertically 3 pixels into the text area, and the caption then starts 3
    // pixels past the glyph's right edge.
    painter.drawImage(text.left() + 3, text.top() + (text.height() - glyph_.height()) / 2, glyph_);
    text.setLeft(text.left() + glyph_.width() + 3);
  }
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::ButtonText));
  DrawButtonText(painter, caption_, kButtonTextCentered, text, showAccelChar_, isEnabled(),
                 palette());
}

void TAdvButton::AcceleratorPressed() {
  // A button that cannot take the focus ignores its accelerator.
  if (CanFocus()) DoClick();
}

bool TAdvButton::event(QEvent* event) {
  // Alt and the caption's accelerator, anywhere in the form.
  if (event->type() == QEvent::Shortcut &&
      static_cast<QShortcutEvent*>(event)->shortcutId() == mnemonicId_) {
    AcceleratorPressed();
    return true;
  }
  return TAdvCustomControl::event(event);
}

void TAdvButton::keyPressEvent(QKeyEvent* event) {
  // The base handler runs first, on auto-repeated keys too.
  TAdvCustomControl::keyPressEvent(event);
  // A held space bar repeats; only the first press counts.
  if (event->isAutoRepeat()) return;
  // Enter comes before down, so State() carries both kHot and kPressed, and paintEvent then draws
  // the pressed face with the text shifted.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    event->accept();
    BeginUpdate();
    MouseEnterNotify();
    MouseDownNotify();
    EndUpdate();
    return;
  }
  // The accelerator alone, while the button has the focus.
  const QKeySequence mnemonic = QKeySequence::mnemonic(caption_);
  // Alt plus the letter arrives through event(); the bare letter is accepted here only while the
  // button has the focus.
  if (!mnemonic.isEmpty() && event->modifiers() == Qt::NoModifier &&
      event->key() == mnemonic[0].key()) {
    event->accept();
    AcceleratorPressed();
  }
}

void TAdvButton::keyReleaseEvent(QKeyEvent* event) {
  if (event->isAutoRepeat()) return;
  // The release undoes the space-bar press in reverse order, up before leave, and only while the
  // pressed bit is set.
  if (State() & kPressed) {
    MouseUpNotify();
    MouseLeaveNotify();
  }
  TAdvCustomControl::keyReleaseEvent(event);
}
