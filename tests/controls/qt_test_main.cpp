/*
 * Runs every test after pinning the Qt environment and, once the application exists, its style.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "qt_test_support.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  PinQtForTests();
  // Both steps must bracket the application object: the environment is read when it is built, and
  // a style needs it to exist.
  QApplication application(argc, argv);
  PinStyleForTests();
  return RUN_ALL_TESTS();
}
