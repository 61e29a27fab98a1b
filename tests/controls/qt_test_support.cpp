/*
 * Gives the tests a repeatable Qt setup and a shown, active top-level form. PinQtForTests must run
 * before QApplication is constructed and PinStyleForTests after it, so that pixels and font
 * metrics do not depend on the machine.
 */
#include "qt_test_support.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

void PinQtForTests() {
  // An unset or empty platform becomes offscreen; a platform chosen in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_FONT_DPI", "96");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("QT_SCALE_FACTOR", "1");
}

void PinStyleForTests() {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(QApplication::style()->standardPalette());
}

void ActivateForm(QWidget* form) {
  form->show();
  QApplication::setActiveWindow(form);
  form->activateWindow();
  (void)QTest::qWaitForWindowActive(form);
}

std::unique_ptr<QWidget> NewActiveForm() {
  auto form = std::make_unique<QWidget>();
  form->resize(300, 200);
  ActivateForm(form.get());
  return form;
}
