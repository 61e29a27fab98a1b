/*
 * Checks where a TWinXP may be constructed. The owner must be a top-level form, and a form takes
 * only one; any other owner makes the constructor throw std::runtime_error, and the refused object
 * must not stay behind as a child.
 */
#include "controls/win_xp/win_xp.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// An empty result means the construction succeeded and the new object stays among the owner's
// children.
std::string PlacementError(QObject* owner) {
  try {
    new TWinXP(owner);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST(TWinXP, OnePerFormAndOnlyOnForms) {
  QWidget form;
  QObject dataModule;
  // A child widget is not a form, even though its parent is one.
  QWidget* panel = new QWidget(&form);
  EXPECT_EQ(PlacementError(nullptr), "Control parent must be a form!");
  EXPECT_EQ(PlacementError(&dataModule), "Control parent must be a form!");
  EXPECT_EQ(PlacementError(panel), "Control parent must be a form!");
  EXPECT_EQ(PlacementError(&form), "");
  EXPECT_EQ(PlacementError(&form), "Only one instance of TWinXP allowed on form");
  // The refused ones are gone again.
  EXPECT_EQ(form.findChildren<TWinXP*>().size(), 1);
  EXPECT_TRUE(dataModule.children().isEmpty());
}

}  // namespace
