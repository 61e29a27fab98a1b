// Whole runs of the worker with the real stamping routine over files that
// other programs wrote: encrypted, linearized, with object streams.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/stamp/stamp_document.h"
#include "app_test_support.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"

namespace vantrel {
namespace {

using tavex::test::RunCommand;
using tavex::test::ScratchDir;

std::vector<std::string> StampRun(const std::string& path, const std::string& password) {
  test::WorkerHarness harness;
  harness.worker->SingleFile = true;
  harness.worker->SourceFile = path;
  harness.worker->DefaultPassword = password;
  harness.worker->RequestPasswords = false;
  harness.worker->OnProcess = StampDocument;
  TWorkOption& option = harness.worker->Option;
  option.Bitmap = test::MarkedPicture(20, 10);
  option.Width = 40;
  option.Height = 20;
  option.Position = 4;
  harness.Run();
  return harness.log;
}

bool ShowsPicture(const std::string& path, const std::string& password) {
  const std::vector<test::Render> renders = test::RenderPages(path, password);
  if (renders.empty()) return false;
  const test::Render& render = renders[0];
  return render.Find([&](int x, int y) { return render.IsRed(x, y); }).left >= 0;
}

TEST(StampRunTest, SourcesWrittenByOtherPrograms) {
  ScratchDir scratch;
  const std::string plain = scratch.File("plain.pdf");
  test::WriteSamplePdf(plain);
  struct Case {
    const char* name;
    std::string qpdfOptions;
    std::string password;
  };
  const std::vector<Case> cases = {
      {"encrypted.pdf", "--encrypt user owner 128 --use-aes=y --", "user"},
      {"rc4.pdf", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --", "user"},
      {"linearized.pdf", "--linearize", ""},
      {"linearized-encrypted.pdf", "--linearize --encrypt user owner 128 --use-aes=y --", "user"},
      {"object-streams.pdf", "--object-streams=generate", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string path = scratch.File(test.name);
    RunCommand("qpdf " + test.qpdfOptions + " '" + plain + "' '" + path + "'");
    const std::string before = RunCommand("qpdf --show-encryption --password=" + test.password +
                                          " '" + path + "' 2>&1 | head -3");
    const std::vector<std::string> log = StampRun(path, test.password);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "Done.");
    int status = 0;
    const std::string check =
        RunCommand("qpdf --check --password=" + test.password + " '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_TRUE(ShowsPicture(path, test.password));
    // The same security, opened with the same password.
    EXPECT_EQ(RunCommand("qpdf --show-encryption --password=" + test.password + " '" + path +
                         "' 2>&1 | head -3"),
              before);
    if (!test.password.empty()) {
      RunCommand("qpdf --requires-password '" + path + "'", &status);
      EXPECT_EQ(status, 0) << "no longer asks for a password";
    }
    if (std::string(test.name).find("linearized") != std::string::npos) {
      const std::string report = RunCommand("qpdf --check-linearization --password=" +
                                            test.password + " '" + path + "' 2>&1");
      EXPECT_EQ(report, path + ": no linearization errors\n")
          << report;
    }
  }
}

// The development tool under a file-size limit smaller than the stamped
// copy: the write fails instead of ending the program, the run logs the
// error with the system's reason, and the folder keeps exactly what it
// held.
TEST(StampRunTest, AFileSizeLimitFailsTheSaveNotTheProgram) {
  const std::string tool = std::string(VANTREL_BUILD_DIR) + "/bench/app/stamp-run";
  if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "stamp-run is not built";
  ScratchDir scratch;
  const std::string folder = scratch.File("folder");
  mkdir(folder.c_str(), 0755);
  const std::string source = folder + "/a.pdf";
  test::WriteSamplePdf(source);
  const std::string before = tavex::test::ReadFileBytes(source);
  const std::string picture = scratch.File("picture.png");
  RunCommand("convert -size 20x10 xc:red '" + picture + "'");
  int status = -1;
  const std::string log = RunCommand("ulimit -f 1 && '" + tool + "' --picture '" + picture +
                                         "' --backup '" + folder + "' 2>&1",
                                     &status);
  EXPECT_EQ(status, 0) << log;
  EXPECT_NE(log.find("\nError: General Level ( Cannot Save Buffer To File: File too large )\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\nProcess finished ["), std::string::npos) << log;
  EXPECT_EQ(tavex::test::ReadFileBytes(source), before);
  EXPECT_EQ(RunCommand("ls -A '" + folder + "'"), "a.pdf\n");
}

}  // namespace
}  // namespace vantrel
