/*
 * Drives a Qt button with real mouse and key events and checks when its OnClick handler fires:
 * press and release, space with autorepeat, Enter and Escape through default and cancel buttons,
 * accelerators, and a modal result ending a dialog. ButtonForm puts a line edit and two buttons on
 * an active form and counts each button's clicks. Two tests paint captions with DrawButtonText
 * into images, for the embossed disabled look and for measuring a lone ampersand.
 */
#include "controls/adv_button/adv_button.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "controls/adv_button/button_text.h"
#include "qt_test_support.h"

namespace {

struct ButtonForm {
  // Declared first so it exists before the children that take it as parent; Qt deletes them with
  // the form.
  std::unique_ptr<QWidget> form = NewActiveForm();
  QLineEdit* edit = new QLineEdit(form.get());
  TAdvButton* start = new TAdvButton(form.get());
  TAdvButton* stop = new TAdvButton(form.get());
  int startClicks = 0;
  int stopClicks = 0;

  ButtonForm() {
    // The & marks S and p as the accelerators the accelerator test presses.
    start->SetCaption("&Start");
    stop->SetCaption("Sto&p");
    start->move(10, 40);
    stop->move(100, 40);
    for (QWidget* widget : {static_cast<QWidget*>(edit), static_cast<QWidget*>(start),
                            static_cast<QWidget*>(stop)}) {
      widget->show();
    }
    start->OnClick = [this](TAdvCustomControl*) { ++startClicks; };
    stop->OnClick = [this](TAdvCustomControl*) { ++stopClicks; };
    // Handling pending events lets the shown widgets settle before input is sent.
    QApplication::processEvents();
  }
};

TEST(TAdvButton, Defaults) {
  TAdvButton button;
  EXPECT_EQ(button.size(), QSize(73, 25));
  EXPECT_EQ(button.Quality(), bqMiddle);
  EXPECT_TRUE(button.ShowAccelChar());
  EXPECT_TRUE(button.ShowFocusRect());
  EXPECT_FALSE(button.Default());
  EXPECT_FALSE(button.Cancel());
  EXPECT_EQ(button.State(), TAdvCustomControl::kNoState);
  EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
  // The face is two pixels smaller than the button in each direction.
  EXPECT_EQ(button.NormalFace().size(), QSize(71, 23));
}

// The press at (20, 12) sets kPressed only for the left button; a click needs the release over the
// button, and kPressed is cleared after each release.
TEST(TAdvButton, ClicksOnlyWhenReleasedOverIt) {
  const struct {
    Qt::MouseButton button;
    QPoint release;
    int clicks;
  } cases[] = {
      {Qt::LeftButton, QPoint(30, 12), 1},
      {Qt::LeftButton, QPoint(200, 150), 0},  // pressed, moved off, released
      {Qt::RightButton, QPoint(30, 12), 0},
  };
  for (const auto& c : cases) {
    ButtonForm f;
    QTest::mousePress(f.start, c.button, {}, QPoint(20, 12));
    EXPECT_EQ(bool(f.start->State() & TAdvCustomControl::kPressed), c.button == Qt::LeftButton);
    QTest::mouseMove(f.start, c.release);
    QTest::mouseRelease(f.start, c.button, {}, c.release);
    EXPECT_EQ(f.startClicks, c.clicks) << c.button << " " << c.release.x();
    EXPECT_FALSE(f.start->State() & TAdvCustomControl::kPressed);
  }
}

// Space clicks on release. Autorepeat sends release and press pairs marked as repeats, which do
// not click, so holding space gives one click when the real release arrives. Shift+Space does not
// click.
TEST(TAdvButton, SpaceClicksOnceEvenWhenHeld) {
  ButtonForm f;
  f.start->setFocus();
  QTest::keyClick(f.start, Qt::Key_Space);
  EXPECT_EQ(f.startClicks, 1);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(f.start, &press);
  for (int i = 0; i < 3; ++i) {
    QKeyEvent releaseRepeat(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ", true);
    QKeyEvent pressRepeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(f.start, &releaseRepeat);
    QApplication::sendEvent(f.start, &pressRepeat);
  }
  EXPECT_EQ(f.startClicks, 1);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(f.start, &release);
  EXPECT_EQ(f.startClicks, 2);
  QTest::keyClick(f.start, Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(f.startClicks, 2);
}

// Return and keypad Enter reach the default button unless another button has the focus and takes
// Return itself; Escape reaches the cancel button even from the default one; Shift+Escape reaches
// neither.
TEST(TAdvButton, EnterAndEscapeFollowTheDialogRules) {
  const struct {
    const char* focus;  // "edit", "start" or "stop"
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int startClicks, stopClicks;
  } cases[] = {
      {"edit", Qt::Key_Return, Qt::NoModifier, 1, 0},   // the default button
      {"edit", Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
      {"stop", Qt::Key_Return, Qt::NoModifier, 0, 1},   // the focused button instead
      {"start", Qt::Key_Return, Qt::NoModifier, 1, 0},
      {"edit", Qt::Key_Escape, Qt::NoModifier, 0, 1},   // the cancel button
      {"start", Qt::Key_Escape, Qt::NoModifier, 0, 1},
      {"edit", Qt::Key_Escape, Qt::ShiftModifier, 0, 0},
  };
  for (const auto& c : cases) {
    ButtonForm f;
    f.start->SetDefault(true);
    f.stop->SetCancel(true);
    QWidget* focus = std::string(c.focus) == "edit"    ? static_cast<QWidget*>(f.edit)
                     : std::string(c.focus) == "start" ? static_cast<QWidget*>(f.start)
                                                       : static_cast<QWidget*>(f.stop);
    focus->setFocus();
    QApplication::processEvents();
    QTest::keyClick(focus, c.key, c.modifiers);
    EXPECT_EQ(f.startClicks, c.startClicks) << c.focus << " " << c.key;
    EXPECT_EQ(f.stopClicks, c.stopClicks) << c.focus << " " << c.key;
  }
}

// The default frame shows only while no other button holds the focus.
TEST(TAdvButton, DefaultFrameFollowsTheFocus) {
  ButtonForm f;
  f.edit->setFocus();
  f.start->SetDefault(true);
  EXPECT_TRUE(f.start->DefaultFramed());
  f.stop->setFocus();
  EXPECT_FALSE(f.start->DefaultFramed());
  EXPECT_TRUE(f.stop->State() & TAdvCustomControl::kFocused);
  f.edit->setFocus();
  EXPECT_TRUE(f.start->DefaultFramed());
  EXPECT_FALSE(f.stop->State() & TAdvCustomControl::kFocused);
  // A disabled default button takes no Enter.
  f.start->setEnabled(false);
  QTest::keyClick(f.edit, Qt::Key_Return);
  EXPECT_EQ(f.startClicks, 0);
}

TEST(TAdvButton, AcceleratorClicksWithAltOrOnItsFocusedButton) {
  ButtonForm f;
  f.edit->setFocus();
  QTest::keyClick(f.form.get(), Qt::Key_S, Qt::AltModifier);
  EXPECT_EQ(f.startClicks, 1);
  f.stop->setFocus();
  QTest::keyClick(f.stop, Qt::Key_P);
  EXPECT_EQ(f.stopClicks, 1);
  QTest::keyClick(f.stop, Qt::Key_S);  // not the focused button's accelerator
  EXPECT_EQ(f.startClicks, 1);
}

// The zero-delay timer fires once exec's loop runs; the click then ends the dialog with the
// button's modal result.
TEST(TAdvButton, ModalResultEndsTheDialog) {
  QDialog dialog;
  auto* ok = new TAdvButton(&dialog);
  ok->SetCaption("Ok");
  ok->SetModalResult(QDialog::Accepted);
  QTimer::singleShot(0, &dialog, [ok] { ok->DoClick(); });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

// With antialiasing off each pixel is exactly black, red or a palette colour. The disabled caption
// must use Light and Dark, never the red pen, each shadow pixel paired with highlight one pixel
// down and right.
TEST(TAdvButton, DisabledCaptionIsEmbossed) {
  QImage image(60, 20, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPalette palette;
  palette.setColor(QPalette::Light, QColor(255, 255, 255));
  palette.setColor(QPalette::Dark, QColor(128, 128, 128));
  {
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(Qt::red);
    DrawButtonText(painter, "Hi", kButtonTextCentered, image.rect(), true, false, palette);
  }
  int highlight = 0, shadow = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 60; ++x) {
      const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
      ASSERT_NE(pixel, 0xFF0000u);  // never in the pen's own colour
      if (pixel == 0xFFFFFFu) ++highlight;
      if (pixel != 0x808080u) continue;
      ++shadow;
      // Every shadow pixel has its highlight twin one down and right, unless
      // the shadow itself covers it.
      const QRgb twin = image.pixel(x + 1, y + 1) & 0xFFFFFF;
      EXPECT_TRUE(twin == 0xFFFFFFu || twin == 0x808080u);
    }
  }
  EXPECT_GT(highlight, 0);
  EXPECT_GT(shadow, 0);
}

// A lone & measures as one blank, the width of two blanks less one, and an empty caption as a
// blank. With the first flag false the & is measured as text, wider than a blank.
TEST(TAdvButton, LoneAmpersandMeasuresAsABlank) {
  QImage image(10, 10, QImage::Format_RGB32);
  QPainter painter(&image);
  const QRect area(0, 0, 200, 40);
  const QPalette palette;
  const QRect blank = DrawButtonText(painter, " ", kButtonTextMeasure, area, true, true, palette);
  EXPECT_EQ(DrawButtonText(painter, "&", kButtonTextMeasure, area, true, true, palette).width(),
            DrawButtonText(painter, "  ", kButtonTextMeasure, area, true, true, palette).width() -
                blank.width());
  EXPECT_EQ(DrawButtonText(painter, "", kButtonTextMeasure, area, true, true, palette), blank);
  EXPECT_GT(DrawButtonText(painter, "&", kButtonTextMeasure, area, false, true, palette).width(),
            blank.width());
}

}  // namespace
