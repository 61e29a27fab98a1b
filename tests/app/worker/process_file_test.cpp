#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app/objects/pdf_document.h"
#include "engine/core/base/atoms.h"
#include "engine/core/objects/cos.h"
// Reaches an internal constructor: a value the writer gives back that no
// reader takes.
#include "engine/core/objects/cos_detail.h"
#include "app_test_support.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace vantrel {
namespace {

using tavex::test::ReadFileBytes;
using tavex::test::ScratchDir;
using Lines = std::vector<std::string>;

// The stamped copies a run makes all end in ".tmp".
std::string CopiesIn(const std::string& folder) {
  return tavex::test::RunCommand("find '" + folder + "' -name '*.tmp'");
}

// The log of one file, line by line as the window shows it.
TEST(ProcessFileTest, LogLines) {
  ScratchDir scratch;
  const std::string good = scratch.File("good.pdf");
  const std::string broken = scratch.File("broken.pdf");
  test::WriteSamplePdf(good);
  tavex::test::WriteFileBytes(broken, "%PDF-1.4\ngarbage\n");
  struct Case {
    std::string file;
    ProcessEvent process;
    Lines log;
    bool saved;
  };
  const auto untouched = [](TPDFLibrary&, TPDFDocument&, TWorkOption&, TProcessPDFThread&) {
    return false;
  };
  const std::vector<Case> cases = {
      {good, nullptr, {"Try to open " + good, "Done."}, false},
      {good, untouched, {"Try to open " + good, "Done."}, false},
      {good, test::SaveUnchanged, {"Try to open " + good, "Done."}, true},
      {scratch.File("missing.pdf"),
       test::SaveUnchanged,
       {"Try to open " + scratch.File("missing.pdf"),
        "Error: Cannot open " + scratch.File("missing.pdf") + ": No such file or directory"},
       false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.log.back());
    const std::string before = ReadFileBytes(good);
    test::WorkerHarness harness;
    harness.worker->SingleFile = true;
    harness.worker->SourceFile = test.file;
    harness.worker->OnProcess = test.process;
    harness.Run();
    Lines expected = {"Process started [T]"};
    expected.insert(expected.end(), test.log.begin(), test.log.end());
    expected.push_back("Process finished [T]");
    EXPECT_EQ(harness.log, expected);
    EXPECT_EQ(harness.filesShown, (Lines{"", test.file, ""}));
    EXPECT_EQ(ReadFileBytes(good) != before, test.saved);
    EXPECT_EQ(CopiesIn(scratch.path()), "");
  }

  // A damaged file: the engine's text after "Error: ", and no copy left.
  test::WorkerHarness harness;
  harness.worker->SingleFile = true;
  harness.worker->SourceFile = broken;
  harness.worker->OnProcess = test::SaveUnchanged;
  harness.Run();
  ASSERT_EQ(harness.log.size(), 4u);
  EXPECT_EQ(harness.log[2].rfind("Error: ", 0), 0u);
  EXPECT_GT(harness.log[2].size(), 7u);
  EXPECT_EQ(CopiesIn(scratch.path()), "");
}

// A source that is no regular file, or that is missing, or a folder that
// cannot be read: an error line with the reason, never a run that looks
// successful, and never a run that blocks on a pipe.
TEST(ProcessFileTest, SourcesThatCannotBeRead) {
  ScratchDir scratch;
  const std::string pipe = scratch.File("pipe.pdf");
  const std::string folder = scratch.File("folder.pdf");
  const std::string file = scratch.File("file.pdf");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  mkdir(folder.c_str(), 0755);
  test::WriteSamplePdf(file);
  struct Case {
    bool single;
    std::string source;
    std::string error;
  };
  const std::vector<Case> cases = {
      {true, pipe, "Error: Cannot open " + pipe + ": Not a regular file"},
      {true, folder, "Error: Cannot open " + folder + ": Is a directory"},
      {false, scratch.File("missing"),
       "Error: Cannot read folder " + scratch.File("missing") + "/: No such file or directory"},
      {false, file, "Error: Cannot read folder " + file + "/: Not a directory"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.source);
    test::WorkerHarness harness;
    harness.worker->SingleFile = test.single;
    (test.single ? harness.worker->SourceFile : harness.worker->SourceFolder) = test.source;
    harness.worker->OnProcess = test::SaveUnchanged;
    harness.Run();
    EXPECT_EQ(harness.LinesStartingWith("Error: "), Lines{test.error});
    EXPECT_EQ(harness.log.back(), "Process finished [T]");
  }
}

// The system's calls; the source is cut short in place (as a copy over it
// leaves it part-way) just after the run has looked at the file it opened
// and before the engine reads it. keep: the part of the bytes left (1:
// the source is left alone).
class CutShortWhileRead : public FileOperations {
 public:
  double keep = 1;

  int OpenForReading(const char* path, int& descriptor) override {
    source_ = path;
    return FileOperations::OpenForReading(path, descriptor);
  }
  int StatDescriptor(int descriptor, struct stat* info) override {
    const int error = FileOperations::StatDescriptor(descriptor, info);
    if (!source_.empty() && keep < 1) {
      const std::string bytes = ReadFileBytes(source_);
      tavex::test::WriteFileBytes(source_,
                                  bytes.substr(0, static_cast<size_t>(bytes.size() * keep)));
    }
    source_.clear();
    return error;
  }

 private:
  std::string source_;
};

// A source rewritten while the engine reads it fails as a file changed by
// another program, whatever the engine makes of the part it read, and is
// left as that program left it; a source that was damaged all along still
// gives the engine's own error.
TEST(ProcessFileTest, ASourceCutShortWhileReadIsReportedAsChanged) {
  ScratchDir scratch;
  const std::string name = scratch.File("a.pdf");
  struct Case {
    const char* label;
    double keep;
    bool damaged;  // cut short before the run
    std::string error;
  };
  const std::string changed =
      "Error: " + name + " was changed by another program during the run; it is left as it is";
  const std::vector<Case> cases = {
      {"emptied", 0, false, changed},
      {"cut to its first half", 0.5, false, changed},
      {"cut by its last bytes", 0.97, false, changed},
      {"damaged before the run", 1, true, "Error: Cos Object Level ( No Start XRef )"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    test::WriteSamplePdf(name);
    if (test.damaged) {
      const std::string bytes = ReadFileBytes(name);
      tavex::test::WriteFileBytes(name, bytes.substr(0, bytes.size() / 2));
    }
    std::string before = ReadFileBytes(name);
    before.resize(static_cast<size_t>(before.size() * test.keep));
    CutShortWhileRead files;
    files.keep = test.keep;
    test::WorkerHarness harness(false, &files);
    harness.worker->SingleFile = true;
    harness.worker->SourceFile = name;
    harness.worker->OnProcess = test::SaveUnchanged;
    harness.Run();
    EXPECT_EQ(harness.LinesStartingWith("Error: "), Lines{test.error});
    EXPECT_EQ(harness.LinesStartingWith("Done.").size(), 0u);
    EXPECT_EQ(ReadFileBytes(name), before);
    EXPECT_EQ(CopiesIn(scratch.path()), "");
  }
}

// Runs the worker over a sample file with process, whose stamped copy must
// be discarded: the source stays byte for byte, no copy is left and the
// log says "Done." nowhere. Gives the log's error lines.
Lines ErrorsOfADiscardedCopy(const ProcessEvent& process) {
  ScratchDir scratch;
  const std::string name = scratch.File("a.pdf");
  test::WriteSamplePdf(name);
  const std::string before = ReadFileBytes(name);
  test::WorkerHarness harness;
  harness.worker->SingleFile = true;
  harness.worker->SourceFile = name;
  harness.worker->OnProcess = process;
  harness.Run();
  EXPECT_EQ(harness.LinesStartingWith("Done."), Lines{});
  EXPECT_EQ(ReadFileBytes(name), before);
  EXPECT_EQ(CopiesIn(scratch.path()), "");
  return harness.LinesStartingWith("Error: ");
}

// A stamped copy that does not read back (here its page tree is gone)
// never replaces the source, and is not left behind.
TEST(ProcessFileTest, ACopyThatDoesNotReadBackIsDiscarded) {
  const Lines errors = ErrorsOfADiscardedCopy([](TPDFLibrary&, TPDFDocument& document,
                                                 TWorkOption&, TProcessPDFThread&) {
    document.GetPageCount();
    tavex::EngineDocument* handle = document.Handle();
    tavex::CosDictRemove(handle->root, tavex::AtomFromString(handle->context, "Pages"));
    return true;
  });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Error: The stamped copy does not read back: ", 0), 0u) << errors[0];
}

// Every object of the copy is read back, not only what the pages reach: an
// object no reader can parse (here an integer past 64 bits, which the
// writer gives back as it holds it) keeps the source as it was.
TEST(ProcessFileTest, ACopyWithAnUnreadableObjectIsDiscarded) {
  const Lines errors = ErrorsOfADiscardedCopy([](TPDFLibrary&, TPDFDocument& document,
                                                 TWorkOption&, TProcessPDFThread&) {
    tavex::EngineDocument* handle = document.Handle();
    tavex::CosObject* holder = tavex::CosNewArray(handle, 1, 1);
    tavex::CosArrayAppend(holder, tavex::CosNewWholeNumber(handle, 1e20));
    tavex::CosDictPut(handle->root, tavex::AtomFromString(handle->context, "Extra"), holder);
    return true;
  });
  EXPECT_EQ(errors,
            Lines{"Error: The stamped copy does not read back: Cos Object Level ( Number Too Large )"});
}

// The password sequence: empty password, Default Password, the last typed
// password, then up to three prompts that Cancel ends at once.
TEST(ProcessFileTest, PasswordSequence) {
  ScratchDir scratch;
  using Answers = std::deque<test::ScriptedPrompter::Answer>;
  struct Case {
    const char* label;
    std::string userPassword;
    std::string defaultPassword;
    bool prompting;
    Answers answers;
    size_t prompts;
    bool opened;
  };
  const std::vector<Case> cases = {
      {"empty user password", "", "", true, {}, 0, true},
      {"default password", "secret", "secret", true, {}, 0, true},
      {"typed at the first prompt", "secret", "", true, {{"secret", true}}, 1, true},
      {"typed at the third prompt",
       "secret",
       "",
       true,
       {{"a", true}, {"b", true}, {"secret", true}},
       3,
       true},
      {"three wrong answers", "secret", "", true, {{"a", true}, {"b", true}, {"c", true}}, 3,
       false},
      {"cancel", "secret", "", true, {{"", false}, {"secret", true}}, 1, false},
      {"prompting off", "secret", "", false, {{"secret", true}}, 0, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    const std::string name = scratch.File("locked.pdf");
    test::WriteEncryptedPdf(name, test.userPassword, "owner-" + test.userPassword);
    test::WorkerHarness harness;
    harness.prompter.answers = test.answers;
    harness.worker->SingleFile = true;
    harness.worker->SourceFile = name;
    harness.worker->DefaultPassword = test.defaultPassword;
    harness.worker->RequestPasswords = test.prompting;
    harness.Run();
    EXPECT_EQ(harness.prompter.prompts.size(), test.prompts);
    for (const std::string& prompt : harness.prompter.prompts) {
      EXPECT_EQ(prompt, "Password Request: File " + name + " is protected. Please enter password.");
    }
    EXPECT_EQ(harness.log[2], test.opened ? "Done." : "Unknow Password. Work with file aborted");
    for (const std::string& line : harness.log) {
      EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
  }
}

// The password typed for the first file of a run opens the second without
// a prompt; a later prompt shows it filled in.
TEST(ProcessFileTest, LastPasswordIsReused) {
  ScratchDir scratch;
  test::WriteEncryptedPdf(scratch.File("a.pdf"), "secret", "owner");
  test::WriteEncryptedPdf(scratch.File("b.pdf"), "secret", "owner");
  test::WriteEncryptedPdf(scratch.File("c.pdf"), "other", "owner2");
  test::WorkerHarness harness(true);
  harness.scriptedLister.folders[scratch.path() + "/"] = {{"a.pdf", EntryKind::kRegularFile},
                                                          {"b.pdf", EntryKind::kRegularFile},
                                                          {"c.pdf", EntryKind::kRegularFile}};
  harness.prompter.answers = {{"secret", true}, {"", false}};
  harness.worker->SourceFolder = scratch.path();
  harness.Run();
  EXPECT_EQ(harness.prompter.prompts.size(), 2u);
  EXPECT_EQ(harness.prompter.shownValues, (Lines{"", "secret"}));
  EXPECT_EQ(harness.LinesStartingWith("Done.").size(), 2u);
  EXPECT_EQ(harness.LinesStartingWith("Unknow Password").size(), 1u);
}

// Started with Resume, the worker runs in a thread of its own, clears the
// window's reference through the hand-off and releases itself.
TEST(ProcessFileTest, ResumedWorkerReleasesItself) {
  ScratchDir scratch;
  test::WriteSamplePdf(scratch.File("a.pdf"));
  InlineSynchronizer synchronizer;
  test::FixedClock clock;
  PosixDirectoryLister lister;
  TVantrelMainForm form;
  std::promise<void> done;
  Lines log;
  auto* worker = new TProcessPDFThread({&synchronizer, nullptr, &clock, &lister});
  form.Thread = worker;
  worker->Form = &form;
  worker->SingleFile = true;
  worker->SourceFile = scratch.File("a.pdf");
  worker->OnMessage = [&](const std::string& line) { log.push_back(line); };
  worker->OnFinish = [&] { done.set_value(); };
  worker->Resume();
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(form.Thread, nullptr);
  EXPECT_EQ(log.back(), "Process finished [T]");
}

}  // namespace
}  // namespace vantrel
