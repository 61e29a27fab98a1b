#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace vantrel {
namespace {

using tavex::test::ReadFileBytes;
using tavex::test::ScratchDir;

// A tree in which every kind of entry the walk must tell apart occurs.
void ScriptTree(test::ScriptedLister& lister) {
  using K = EntryKind;
  lister.folders["root/"] = {
      {"b.pdf", K::kRegularFile},        {"sub", K::kDirectory},
      {".hidden", K::kDirectory},        {"linked", K::kLinkToDirectory},
      {"C.PDF", K::kRegularFile},        {".h.pdf", K::kRegularFile},
      {"notes.txt", K::kRegularFile},    {"pipe.pdf", K::kOther},
      {"ln.pdf", K::kLinkToRegularFile}, {"folder.pdf", K::kDirectory},
  };
  lister.folders["root/sub/"] = {{"deep", K::kDirectory}, {"s.pdf", K::kRegularFile}};
  lister.folders["root/sub/deep/"] = {{"d.pdf", K::kRegularFile}};
  lister.folders["root/.hidden/"] = {{"x.pdf", K::kRegularFile}};
  lister.folders["root/linked/"] = {{"y.pdf", K::kRegularFile}};
  lister.folders["root/folder.pdf/"] = {{"z.pdf", K::kRegularFile}};
}

// Deepest folders first; hidden folders, folders behind links and entries
// that are not regular files are left alone; hidden files and any case of
// ".pdf" are processed.
TEST(FolderWalkTest, WalkOrder) {
  struct Case {
    bool subfolders;
    std::vector<std::string> opened;
  };
  const std::vector<Case> cases = {
      {true,
       {"root/sub/deep/d.pdf", "root/sub/s.pdf", "root/folder.pdf/z.pdf", "root/b.pdf",
        "root/C.PDF", "root/.h.pdf", "root/ln.pdf"}},
      {false, {"root/b.pdf", "root/C.PDF", "root/.h.pdf", "root/ln.pdf"}},
  };
  for (const Case& test : cases) {
    test::WorkerHarness harness(true);
    ScriptTree(harness.scriptedLister);
    harness.worker->SourceFolder = "root";
    harness.worker->ProcessSubfolders = test.subfolders;
    harness.Run();
    std::vector<std::string> expected;
    for (const std::string& name : test.opened) expected.push_back("Try to open " + name);
    EXPECT_EQ(harness.LinesStartingWith("Try to open "), expected);
  }
}

// Stop during a folder run: the file in progress ends, no other file
// starts, and the run reports its end.
TEST(FolderWalkTest, StopFinishesTheFileInProgress) {
  ScratchDir scratch;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) test::WriteSamplePdf(scratch.File(name));
  test::WorkerHarness harness;
  TVantrelMainForm form;
  bool finished = false;
  harness.worker->Form = &form;
  form.Thread = harness.worker.get();
  harness.worker->OnFinish = [&] { finished = true; };
  harness.worker->SourceFolder = scratch.path();
  harness.worker->OnProcess = test::SaveUnchanged;
  harness.onLog = [&](const std::string& line) {
    if (line.rfind("Try to open ", 0) == 0) harness.worker->Terminate();
  };
  harness.Run();
  ASSERT_EQ(harness.log.size(), 4u);
  EXPECT_EQ(harness.log[2], "Done.");
  EXPECT_EQ(harness.log[3], "Process finished [T]");
  EXPECT_TRUE(finished);
  EXPECT_EQ(form.Thread, nullptr);
}

// On a real folder: a pipe named "*.pdf" is not opened, a folder behind a
// link is not entered, and a linked PDF is replaced through its link.
TEST(FolderWalkTest, RealFolder) {
  ScratchDir scratch;
  const std::string root = scratch.File("root");
  const std::string outside = scratch.File("outside");
  for (const std::string& folder : {root, root + "/.hidden", root + "/sub", outside}) {
    mkdir(folder.c_str(), 0755);
  }
  for (const std::string& name : {root + "/a.pdf", root + "/.h.pdf", root + "/.hidden/x.pdf",
                                  root + "/sub/s.pdf", outside + "/t.pdf", outside + "/o.pdf"}) {
    test::WriteSamplePdf(name);
  }
  ASSERT_EQ(mkfifo((root + "/pipe.pdf").c_str(), 0644), 0);
  ASSERT_EQ(symlink("../outside/t.pdf", (root + "/link.pdf").c_str()), 0);
  ASSERT_EQ(symlink("../outside", (root + "/linked").c_str()), 0);
  const std::string original = ReadFileBytes(outside + "/t.pdf");

  test::WorkerHarness harness;
  harness.worker->SourceFolder = root;
  harness.worker->ProcessSubfolders = true;
  harness.worker->OnProcess = test::SaveUnchanged;
  harness.Run();

  std::vector<std::string> opened = harness.LinesStartingWith("Try to open ");
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"Try to open " + root + "/.h.pdf",
                                              "Try to open " + root + "/a.pdf",
                                              "Try to open " + root + "/link.pdf",
                                              "Try to open " + root + "/sub/s.pdf"}));
  EXPECT_EQ(harness.LinesStartingWith("Done.").size(), 4u);
  struct stat info {};
  ASSERT_EQ(lstat((root + "/link.pdf").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_NE(ReadFileBytes(outside + "/t.pdf"), original);
  int status = 0;
  tavex::test::RunCommand("qpdf --check '" + outside + "/t.pdf' >/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(tavex::test::RunCommand("find '" + scratch.path() + "' -name '*.tmp'"), "");
}

// Files met twice in one run, by links and hard links, before and after
// the name itself, and one outside the folder behind two links: each file
// is stamped once, under the name met first, and each later name is
// logged as that file, left as it is. The next run stamps them again. In
// both backup modes.
TEST(FolderWalkTest, AFileMetTwiceIsStampedOnce) {
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "with backups" : "without backups");
    ScratchDir scratch;
    const std::string root = scratch.File("root");
    const std::string outside = scratch.File("outside");
    for (const std::string& folder : {root, root + "/sub", outside}) mkdir(folder.c_str(), 0755);
    for (const std::string& name :
         {root + "/a.pdf", root + "/sub/b.pdf", root + "/sub/h.pdf", outside + "/o.pdf"}) {
      test::WriteSamplePdf(name);
    }
    // Met before its target, after it, a second hard link, and two links
    // to a file the walk never meets by its own name.
    ASSERT_EQ(symlink("../a.pdf", (root + "/sub/to-a.pdf").c_str()), 0);
    ASSERT_EQ(symlink("sub/b.pdf", (root + "/to-b.pdf").c_str()), 0);
    ASSERT_EQ(link((root + "/sub/h.pdf").c_str(), (root + "/h2.pdf").c_str()), 0);
    ASSERT_EQ(symlink("../../outside/o.pdf", (root + "/sub/o1.pdf").c_str()), 0);
    ASSERT_EQ(symlink("../outside/o.pdf", (root + "/o2.pdf").c_str()), 0);

    using K = EntryKind;
    auto run = [&] {
      test::WorkerHarness harness(true);
      harness.scriptedLister.folders[root + "/"] = {
          {"sub", K::kDirectory},          {"a.pdf", K::kRegularFile},
          {"to-b.pdf", K::kLinkToRegularFile}, {"h2.pdf", K::kRegularFile},
          {"o2.pdf", K::kLinkToRegularFile}};
      harness.scriptedLister.folders[root + "/sub/"] = {
          {"to-a.pdf", K::kLinkToRegularFile}, {"b.pdf", K::kRegularFile},
          {"h.pdf", K::kRegularFile},          {"o1.pdf", K::kLinkToRegularFile}};
      harness.worker->SourceFolder = root;
      harness.worker->ProcessSubfolders = true;
      harness.worker->CreateBackup = backup;
      harness.worker->OnProcess = test::SaveUnchanged;
      harness.Run();
      return harness.log;
    };
    const auto again = [&](const std::string& name, const std::string& first) {
      return root + name + " is " + root + first + ", stamped already in this run; left as it is";
    };
    const std::vector<std::string> expected = {
        "Process started [T]",
        "Try to open " + root + "/sub/to-a.pdf", "Done.",
        "Try to open " + root + "/sub/b.pdf", "Done.",
        "Try to open " + root + "/sub/h.pdf", "Done.",
        "Try to open " + root + "/sub/o1.pdf", "Done.",
        "Try to open " + root + "/a.pdf", again("/a.pdf", "/sub/to-a.pdf"),
        "Try to open " + root + "/to-b.pdf", again("/to-b.pdf", "/sub/b.pdf"),
        "Try to open " + root + "/h2.pdf", again("/h2.pdf", "/sub/h.pdf"),
        "Try to open " + root + "/o2.pdf", again("/o2.pdf", "/sub/o1.pdf"),
        "Process finished [T]"};
    EXPECT_EQ(run(), expected);
    // The record is the run's own. The stamped copy replaced only the name
    // it was met under: the second hard link is a file of its own now.
    std::vector<std::string> next = expected;
    const auto h2 = std::find(next.begin(), next.end(), again("/h2.pdf", "/sub/h.pdf"));
    ASSERT_NE(h2, next.end());
    *h2 = "Done.";
    EXPECT_EQ(run(), next);
    struct stat info {};
    for (const char* name : {"/sub/to-a.pdf", "/to-b.pdf", "/sub/o1.pdf", "/o2.pdf"}) {
      ASSERT_EQ(lstat((root + name).c_str(), &info), 0);
      EXPECT_TRUE(S_ISLNK(info.st_mode)) << name;
    }
  }
}

}  // namespace
}  // namespace vantrel
