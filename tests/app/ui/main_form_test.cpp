/*
 * Exercises the main window: its defaults, when "Start" (AdvButton3) is enabled, how picture sizes
 * and margins follow the chosen units, how the nine position cells set the stamping directions,
 * and how a run ends when its preparation fails, when its page range lies past the file's end and
 * when the window is exited mid-run. Runs are started through AdvButton3Click and watched through
 * Thread, which is null whenever no worker runs, and through the log in ListBox1.
 */
#include "app/ui/main_form.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <new>

#include "controls/adv_button/adv_button.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace vantrel {
namespace {

using tavex::test::ScratchDir;

// Writes a black picture of the given size to the scratch folder and returns its path; the name
// comes from the width and the mono flag only, so two calls alike in both share one file.
std::string Picture(const ScratchDir& scratch, int width, int height, bool mono = false) {
  QImage image(width, height, mono ? QImage::Format_Mono : QImage::Format_RGB32);
  image.fill(0);
  const std::string path = scratch.File("p" + std::to_string(width) + (mono ? "m.png" : ".png"));
  image.save(QString::fromStdString(path));
  return path;
}

// AdvButton3 and AdvButton4, start and stop, begin disabled; cell 0 is checked, which fixes both
// directions forward and so leaves SBH and SBV disabled.
TEST(TMForm, StartsFromTheDefaults) {
  TMForm form;
  EXPECT_EQ(form.windowTitle(), "Vantrel Stamp");
  EXPECT_EQ(form.size(), QSize(613, 559));
  EXPECT_TRUE(form.RadioButton1->isChecked());
  EXPECT_FALSE(form.AdvButton3->isEnabled());
  EXPECT_FALSE(form.AdvButton4->isEnabled());
  EXPECT_TRUE(form.SpeedButtons[0]->isChecked());
  EXPECT_FALSE(form.SBH->isEnabled());
  EXPECT_FALSE(form.SBV->isEnabled());
  EXPECT_TRUE(form.HorzForward);
  EXPECT_TRUE(form.VertForward);
  EXPECT_EQ(form.ComboBox3->count(), 0);
  EXPECT_FALSE(form.ComboBox3->isEnabled());
  EXPECT_EQ(form.Edit5->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(form.CheckBox2->isChecked());
  EXPECT_EQ(form.ComboBox5->currentText(), "Border");
  EXPECT_EQ(form.RadioButton6->text(), "Pring To Front");
  EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1);
}

// Start needs a loaded picture and a non-empty path in whichever field the radio buttons choose:
// Edit1 for a file, Edit2 for a folder.
TEST(TMForm, StartNeedsAPictureAndTheChosenSource) {
  ScratchDir scratch;
  TMForm form;
  form.Edit1->setText("/tmp/a.pdf");
  EXPECT_FALSE(form.AdvButton3->isEnabled());
  form.LoadPicture(QString::fromStdString(Picture(scratch, 20, 10)));
  EXPECT_TRUE(form.AdvButton3->isEnabled());
  EXPECT_TRUE(form.AdvButton3->Default());
  form.RadioButton2->setChecked(true);  // the folder field is empty
  EXPECT_FALSE(form.AdvButton3->isEnabled());
  EXPECT_TRUE(form.Edit2->isEnabled());
  EXPECT_FALSE(form.Edit1->isEnabled());
  form.Edit2->setText("/tmp");
  EXPECT_TRUE(form.AdvButton3->isEnabled());
  // A failed load is reported in the status panel but keeps ImageLoaded and the picture already
  // loaded.
  form.LoadPicture(QString::fromStdString(scratch.File("missing.png")));
  EXPECT_TRUE(form.ImageLoaded);  // the earlier picture stays
  EXPECT_TRUE(form.StatusPanel0->text().startsWith("Cannot load picture"));
}

TEST(TMForm, LoadedSizeInEachUnit) {
  ScratchDir scratch;
  const std::string picture = Picture(scratch, 192, 96);
  // A 192 by 96 picture is 2 by 1 inches, 5.08 by 2.54 centimetres (2 × 2.541 = 5.082, at two
  // decimals) and 144 by 72 points.
  const struct {
    MeasureUnit unit;
    double width, height;
  } cases[] = {{kInches, 2, 1}, {kCentimetres, 5.08, 2.54}, {kPoints, 144, 72}};
  for (const auto& c : cases) {
    TMForm form;
    form.ComboBox2->setCurrentIndex(c.unit);
    form.LoadPicture(QString::fromStdString(picture));
    EXPECT_DOUBLE_EQ(form.AdvSpinEdit1->Value(), c.width) << c.unit;
    EXPECT_DOUBLE_EQ(form.AdvSpinEdit4->Value(), c.height) << c.unit;
    // Colour pictures offer two compressions, Jpeg first; the one-bit picture below offers a
    // third, CCITT, which is then chosen and enabled.
    EXPECT_EQ(form.ComboBox3->count(), 2);
    EXPECT_EQ(form.ComboBox3->itemText(0), "Jpeg");
  }
  TMForm form;
  form.LoadPicture(QString::fromStdString(Picture(scratch, 64, 32, true)));
  EXPECT_EQ(form.ComboBox3->count(), 3);
  EXPECT_EQ(form.ComboBox3->currentText(), "CCITT");
  EXPECT_TRUE(form.ComboBox3->isEnabled());
}

TEST(TMForm, UnitsProportionAndPages) {
  ScratchDir scratch;
  TMForm form;
  // A margin of 1.5 inches; switching ComboBox1 to points gives 1.5 × 72 = 108, which the spin box
  // clamps to its maximum of 100.
  form.AdvSpinEdit2->SetValue(1.5);
  form.ComboBox1->setCurrentIndex(kPoints);
  EXPECT_DOUBLE_EQ(form.AdvSpinEdit2->Value(), 100);  // 108, held at the maximum
  form.LoadPicture(QString::fromStdString(Picture(scratch, 200, 100)));
  // With CheckBox2 checked the proportion holds: a width of 3 on a 2:1 picture sets the height to
  // 1.5.
  form.AdvSpinEdit1->setValue(3);  // typed
  EXPECT_DOUBLE_EQ(form.AdvSpinEdit4->Value(), 1.5);
  // Size units keep full precision: inches to centimetres and back (without
  // the proportional rule, whose writes round to hundredths).
  form.CheckBox2->setChecked(false);
  form.ComboBox2->setCurrentIndex(kCentimetres);
  EXPECT_DOUBLE_EQ(form.AdvSpinEdit1->Value(), 3 * 2.541);
  form.ComboBox2->setCurrentIndex(kInches);
  EXPECT_DOUBLE_EQ(form.AdvSpinEdit1->Value(), 3);
  EXPECT_FALSE(form.AdvSpinEdit5->isEnabled());
  // RadioButton5 turns on the page range; setting the first page to 7 brings the last page to 7 as
  // well, and RadioButton3 turns the range off.
  form.RadioButton5->setChecked(true);
  EXPECT_TRUE(form.AdvSpinEdit5->isEnabled());
  EXPECT_TRUE(form.AdvSpinEdit6->isEnabled());
  form.AdvSpinEdit5->SetValue(7);
  EXPECT_DOUBLE_EQ(form.AdvSpinEdit6->Value(), 7);
  form.RadioButton3->setChecked(true);
  EXPECT_FALSE(form.AdvSpinEdit6->isEnabled());
}

TEST(TMForm, PositionCellsSetTheDirections) {
  TMForm form;
  // Cells run row by row from the top left. A fixed direction disables SBH or SBV; a free one
  // enables its button and keeps its last value.
  form.SpeedButtons[6]->click();  // bottom-left
  EXPECT_TRUE(form.HorzForward);
  EXPECT_FALSE(form.VertForward);
  EXPECT_FALSE(form.SBH->isEnabled());
  EXPECT_FALSE(form.SBV->isEnabled());
  form.SpeedButtons[4]->click();  // centre: both free, as left
  EXPECT_TRUE(form.SBH->isEnabled());
  EXPECT_TRUE(form.SBV->isEnabled());
  // SBH flips only the horizontal direction; the vertical stays false from cell 6.
  form.SBH->click();
  EXPECT_FALSE(form.HorzForward);
  EXPECT_FALSE(form.VertForward);
  form.SpeedButtons[1]->click();  // top-middle: horizontal stays free
  EXPECT_FALSE(form.HorzForward);
  EXPECT_TRUE(form.VertForward);
}

// A window whose preparation of a run fails after the worker is made.
class FailingForm : public TMForm {
 protected:
  // Lets the real preparation build the worker first, so the start must clean up after a worker it
  // already made.
  void PrepareRun(TProcessPDFThread& worker) override {
    TMForm::PrepareRun(worker);
    throw std::bad_alloc();
  }
};

// The run never starts: "Start" is offered again, "Stop" is not, and the
// log says why.
TEST(TMForm, AFailedStartLeavesStartUsable) {
  ScratchDir scratch;
  FailingForm form;
  form.LoadPicture(QString::fromStdString(Picture(scratch, 20, 10)));
  form.Edit1->setText(QString::fromStdString(scratch.File("a.pdf")));
  ASSERT_TRUE(form.AdvButton3->isEnabled());
  // The handler is called directly and must absorb the exception; the log then holds exactly one
  // line, the error.
  form.AdvButton3Click();
  EXPECT_EQ(form.Thread, nullptr);
  EXPECT_TRUE(form.AdvButton3->isEnabled());
  EXPECT_FALSE(form.AdvButton4->isEnabled());
  ASSERT_EQ(form.ListBox1->count(), 1);
  EXPECT_EQ(form.ListBox1->item(0)->text(), "Error: std::bad_alloc");
}

// A page range past the end of the chosen file: the window shows the
// worker's line that says so, and the file is as it was.
TEST(TMForm, ShowsARangeWithNoPageInTheFile) {
  ScratchDir scratch;
  const std::string file = tavex::test::WriteFixture(
      scratch.path(), "one.pdf", tavex::test::BuildPdf(tavex::test::OnePageDocument("")));
  const std::string before = tavex::test::ReadFileBytes(file);
  TMForm form;
  form.LoadPicture(QString::fromStdString(Picture(scratch, 40, 20)));
  form.Edit1->setText(QString::fromStdString(file));
  // Pages 50 to 60 of a one-page file; the run's end is found by polling until Thread is null.
  form.RadioButton5->setChecked(true);
  form.AdvSpinEdit5->SetValue(50);
  form.AdvSpinEdit6->SetValue(60);
  form.AdvButton3Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Thread == nullptr; }, 60000));
  QStringList log;
  for (int n = 0; n < form.ListBox1->count(); ++n) log << form.ListBox1->item(n)->text();
  const QString line = QString::fromStdString(file + " has no page in the range 50-60; left as it is");
  // The worker's line is the third in the log, no "Done." line follows, and the bytes match those
  // read before the run.
  EXPECT_EQ(log.indexOf(line), 2) << log.join("\n").toStdString();
  EXPECT_TRUE(log.filter("Done.").isEmpty());
  EXPECT_EQ(tavex::test::ReadFileBytes(file), before);
}

TEST(TMForm, ExitDuringARunWaitsForTheWorker) {
  ScratchDir scratch;
  // Six files in the chosen folder, so the run has several to go through.
  for (int n = 0; n < 6; ++n) {
    tavex::test::WriteFixture(scratch.path(), "doc" + std::to_string(n) + ".pdf",
                              tavex::test::BuildPdf(tavex::test::OnePageDocument("")));
  }
  TMForm form;
  form.LoadPicture(QString::fromStdString(Picture(scratch, 40, 20)));
  form.RadioButton2->setChecked(true);
  form.Edit2->setText(QString::fromStdString(scratch.path()));
  // Shown so that isVisible can later prove AdvButton5Click hid the window.
  form.show();
  form.AdvButton3Click();
  EXPECT_NE(form.Thread, nullptr);
  EXPECT_FALSE(form.AdvButton3->isEnabled());
  EXPECT_TRUE(form.AdvButton4->isEnabled());
  // Starting a run switches the pages control to TabSheet2.
  EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet2);
  form.Edit2->setText(QString::fromStdString(scratch.path()) + "/");
  EXPECT_FALSE(form.AdvButton3->isEnabled());  // not while the run lasts
  // AdvButton5Click returns only after the worker is done: with no wait in the test, Thread is
  // already null and the finishing line already logged.
  form.AdvButton5Click();
  EXPECT_EQ(form.Thread, nullptr);
  EXPECT_FALSE(form.isVisible());
  const QString last = form.ListBox1->item(form.ListBox1->count() - 1)->text();
  EXPECT_TRUE(last.startsWith("Process finished [")) << last.toStdString();
  EXPECT_FALSE(form.AdvButton4->isEnabled());
}

}  // namespace
}  // namespace vantrel
