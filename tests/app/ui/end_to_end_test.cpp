/*
 * Drives the main window over a folder of real PDF files on an X server, then checks the stamped
 * files with the qpdf and pdfimages tools; on any other Qt platform the test is skipped.
 */
#include <QGuiApplication>
#include <QRadioButton>
#include <filesystem>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/main_form.h"
#include "controls/adv_button/adv_button.h"
#include "qt_test_support.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace vantrel {
namespace {

using tavex::test::ScratchDir;

// Saves a grab of the window as name inside the folder named by VANTREL_SCREENSHOT_DIR; with that
// variable unset or empty nothing is written.
void Screenshot(QWidget& window, const char* name) {
  // Kept out of the tree: only where the caller asks for them.
  const QByteArray folder = qgetenv("VANTREL_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  window.screen()->grabWindow(window.winId()).save(QString::fromUtf8(folder) + "/" + name);
}

// The whole program on a real X server: a folder of PDF files and a picture
// chosen, "Start" clicked, the run watched to its end, the files checked.
TEST(EndToEnd, StampsAFolderUnderAnXServer) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  ScratchDir scratch;
  const std::string folder = scratch.File("pdfs");
  std::filesystem::create_directory(folder);
  for (int n = 0; n < 3; ++n) {
    tavex::test::WriteFixture(folder, "doc" + std::to_string(n) + ".pdf",
                              tavex::test::BuildPdf(tavex::test::OnePageDocument("")));
  }
  // A plain 96 by 48 colour picture, saved as PNG in the scratch folder for the stamp.
  QImage picture(96, 48, QImage::Format_RGB32);
  picture.fill(QColor(200, 40, 40));
  const std::string picturePath = scratch.File("stamp.png");
  picture.save(QString::fromStdString(picturePath));

  TMForm form;
  // Both choosers answer with the scratch paths, so the clicks on AdvButton2 and AdvButton7 below
  // set the folder and the picture; the assertion that AdvButton3 is enabled confirms both took.
  form.ChooseFolder = [&] { return QString::fromStdString(folder); };
  form.ChoosePicture = [&] { return QString::fromStdString(picturePath); };
  ActivateForm(&form);
  // RadioButton2 chooses a folder, not a single file, as the source.
  QTest::mouseClick(form.RadioButton2, Qt::LeftButton);
  QTest::mouseClick(form.AdvButton2, Qt::LeftButton, {}, QPoint(30, 12));
  QTest::mouseClick(form.AdvButton7, Qt::LeftButton, {}, QPoint(30, 12));
  ASSERT_TRUE(form.AdvButton3->isEnabled());
  // Gives the window time to paint before the grab.
  QTest::qWait(200);
  Screenshot(form, "before.png");
  QTest::mouseClick(form.AdvButton3, Qt::LeftButton, {}, QPoint(30, 12));
  // The run counts as over once the log's last line opens with "Process finished ["; the wait
  // allows up to 60 seconds.
  const auto finished = [&] {
    return form.ListBox1->count() > 0 &&
           form.ListBox1->item(form.ListBox1->count() - 1)->text().startsWith("Process finished [");
  };
  ASSERT_TRUE(QTest::qWaitFor(finished, 60000));
  QTest::qWait(200);
  Screenshot(form, "after.png");
  EXPECT_EQ(form.Thread, nullptr);
  EXPECT_TRUE(form.AdvButton3->isEnabled());
  QStringList log;
  for (int n = 0; n < form.ListBox1->count(); ++n) log << form.ListBox1->item(n)->text();
  EXPECT_TRUE(log.first().startsWith("Process started [")) << log.join("\n").toStdString();
  // One "Try to open" line for each of the three files.
  EXPECT_EQ(log.filter("Try to open").size(), 3) << log.join("\n").toStdString();
  for (int n = 0; n < 3; ++n) {
    const std::string file = folder + "/doc" + std::to_string(n) + ".pdf";
    int status = 0;
    // qpdf must exit with status 0 and pdfimages must list at least one image, so each file is
    // still a valid PDF and now carries a picture.
    tavex::test::RunCommand("qpdf --check '" + file + "' >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0) << file;
    const std::string images = tavex::test::RunCommand("pdfimages -list '" + file + "'");
    EXPECT_NE(images.find(" image "), std::string::npos) << images;
  }
}

}  // namespace
}  // namespace vantrel
