// A source file is either stamped or left exactly as it was, and no file
// the run did not create is touched: planted links and files beside the
// source, saves that fail part-way and a failure at every file-system call
// of the commit.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "support/engine_fixture.h"
#include "support/file_size_limit.h"
#include "support/pdf_builder.h"

namespace vantrel {
namespace {

using tavex::test::FileSizeLimit;
using tavex::test::ReadFileBytes;
using tavex::test::ScratchDir;
using tavex::test::WriteFileBytes;

// What a folder holds: each name with its kind and content (bytes of a
// file, the target of a link).
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  DIR* directory = opendir(folder.c_str());
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat info {};
    lstat(path.c_str(), &info);
    if (S_ISLNK(info.st_mode)) {
      char target[4096] = {};
      const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
      entries[name] = "link to " + std::string(target, length > 0 ? length : 0);
    } else if (S_ISREG(info.st_mode)) {
      entries[name] = "file " + ReadFileBytes(path);
    } else {
      entries[name] = "other";
    }
  }
  closedir(directory);
  return entries;
}

bool QpdfChecks(const std::string& path) {
  int status = 0;
  tavex::test::RunCommand("qpdf --check '" + path + "' >/dev/null 2>&1", &status);
  return status == 0;
}

// The worker set to save the one source unchanged, as a stamp would,
// keeping a backup or not.
void SetToSaveUnchanged(test::WorkerHarness& harness, const std::string& source, bool backup) {
  harness.worker->SingleFile = true;
  harness.worker->SourceFile = source;
  harness.worker->CreateBackup = backup;
  harness.worker->OnProcess = test::SaveUnchanged;
}

// The run saw another program change the source and said so, once.
void ExpectLoggedAsChangedElsewhere(const test::WorkerHarness& harness,
                                    const std::string& source) {
  EXPECT_EQ(harness.LinesStartingWith("Done.").size(), 0u);
  EXPECT_EQ(harness.LinesStartingWith("Error: "),
            std::vector<std::string>{"Error: " + source +
                                     " was changed by another program during the run; it "
                                     "is left as it is"});
}

// The same file at the same modification time: what another program left
// at a name is still there, not a copy of it.
void ExpectSameFileAndTime(const struct stat& now, const struct stat& saved) {
  EXPECT_EQ(now.st_ino, saved.st_ino);
  EXPECT_EQ(now.st_mtim.tv_sec, saved.st_mtim.tv_sec);
  EXPECT_EQ(now.st_mtim.tv_nsec, saved.st_mtim.tv_nsec);
}

struct FolderCase {
  const char* label;
  // Plants the neighbours into folder (outside is a folder beside it) and
  // may change the source.
  std::function<void(const std::string& folder, const std::string& outside)> plant;
  bool failsPartWay;
  bool stamped;  // with backups off; with them on every case but a failed save is stamped
  const char* backupName;  // the name the source is kept under with backups on
};

// Each case stamps "a.pdf" in a folder with planted neighbours, once without
// and once with backups. The source ends stamped (a regular file that qpdf
// checks) or byte for byte as it was; every neighbour, and the file outside
// that a planted link names, is unchanged; the folder then holds what it
// held before, plus the backup.
TEST(StampedFileSafetyTest, NeighboursAreNeverTouched) {
  const std::string victim = "someone else's file";
  const std::vector<FolderCase> cases = {
      {"nothing beside the source", nullptr, false, true, "a.pdf.old"},
      {"a link at the old copy name to a file outside",
       [](const std::string& folder, const std::string& outside) {
         ASSERT_EQ(symlink((outside + "/victim").c_str(), (folder + "/a.pdf.tmp").c_str()), 0);
       },
       false, true, "a.pdf.old"},
      {"the user's own file at the old copy name",
       [](const std::string& folder, const std::string&) {
         WriteFileBytes(folder + "/a.pdf.tmp", "my notes, half downloaded");
       },
       false, true, "a.pdf.old"},
      {"a folder at the old copy name",
       [](const std::string& folder, const std::string&) {
         mkdir((folder + "/a.pdf.tmp").c_str(), 0755);
       },
       false, true, "a.pdf.old"},
      {"a link at the backup name to a file outside",
       [](const std::string& folder, const std::string& outside) {
         ASSERT_EQ(symlink((outside + "/victim").c_str(), (folder + "/a.pdf.old").c_str()), 0);
       },
       false, true, "a.pdf.old[1]"},
      {"a dangling link at the backup name",
       [](const std::string& folder, const std::string&) {
         ASSERT_EQ(symlink("nowhere", (folder + "/a.pdf.old").c_str()), 0);
       },
       false, true, "a.pdf.old[1]"},
      {"a read-only source",
       [](const std::string& folder, const std::string&) {
         chmod((folder + "/a.pdf").c_str(), 0444);
       },
       false, false, "a.pdf.old"},
      {"a save failing part-way",
       [](const std::string& folder, const std::string& outside) {
         ASSERT_EQ(symlink((outside + "/victim").c_str(), (folder + "/a.pdf.tmp").c_str()), 0);
       },
       true, false, ""},
  };
  for (const FolderCase& test : cases) {
    for (const bool backup : {false, true}) {
      SCOPED_TRACE(std::string(test.label) + (backup ? ", with backups" : ", without backups"));
      ScratchDir scratch;
      const std::string folder = scratch.File("folder");
      const std::string outside = scratch.File("outside");
      mkdir(folder.c_str(), 0755);
      mkdir(outside.c_str(), 0755);
      WriteFileBytes(outside + "/victim", victim);
      const std::string source = folder + "/a.pdf";
      test::WriteSamplePdf(source);
      const std::string original = ReadFileBytes(source);
      if (test.plant) test.plant(folder, outside);
      const auto before = Snapshot(folder);

      test::WorkerHarness harness;
      SetToSaveUnchanged(harness, source, backup);
      if (test.failsPartWay) {
        // The sample's stamped copy is larger than this.
        FileSizeLimit limit(200);
        harness.Run();
      } else {
        harness.Run();
      }

      const bool stamped = !test.failsPartWay && (test.stamped || backup);
      EXPECT_EQ(harness.LinesStartingWith("Done.").size(), stamped ? 1u : 0u);
      EXPECT_EQ(harness.LinesStartingWith("Error: ").size(), stamped ? 0u : 1u);
      struct stat info {};
      ASSERT_EQ(lstat(source.c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      if (stamped) {
        EXPECT_NE(ReadFileBytes(source), original);
        EXPECT_TRUE(QpdfChecks(source));
      } else {
        EXPECT_EQ(ReadFileBytes(source), original);
      }
      EXPECT_EQ(ReadFileBytes(outside + "/victim"), victim);
      auto expected = before;
      expected.erase("a.pdf");
      if (stamped && backup) expected[test.backupName] = "file " + original;
      auto after = Snapshot(folder);
      after.erase("a.pdf");
      EXPECT_EQ(after, expected);
    }
  }
}

// The system's calls, counted; the call numbered failAt answers EIO, and
// with noHardLinks every link answers EPERM, as on a file system without
// second names.
class FaultAtCall : public FileOperations {
 public:
  int failAt = 0;
  bool noHardLinks = false;
  bool noExchange = false;
  int calls = 0;
  std::vector<std::string> names;

  int CreateNew(const char* path, int& descriptor) override {
    return Fail("CreateNew") ? EIO : FileOperations::CreateNew(path, descriptor);
  }
  int OpenForReading(const char* path, int& descriptor) override {
    return Fail("OpenForReading") ? EIO : FileOperations::OpenForReading(path, descriptor);
  }
  int Close(int descriptor) override {
    // The descriptor is released either way, as close does on failure.
    const int error = FileOperations::Close(descriptor);
    return Fail("Close") ? EIO : error;
  }
  int Sync(int descriptor) override {
    return Fail("Sync") ? EIO : FileOperations::Sync(descriptor);
  }
  int Link(const char* from, const char* to) override {
    if (Fail("Link")) return EIO;
    return noHardLinks ? EPERM : FileOperations::Link(from, to);
  }
  int Rename(const char* from, const char* to) override {
    return Fail("Rename") ? EIO : FileOperations::Rename(from, to);
  }
  int RenameNew(const char* from, const char* to) override {
    return Fail("RenameNew") ? EIO : FileOperations::RenameNew(from, to);
  }
  int Exchange(const char* first, const char* second) override {
    if (Fail("Exchange")) return EIO;
    return noExchange ? EINVAL : FileOperations::Exchange(first, second);
  }
  int Unlink(const char* path) override {
    return Fail("Unlink") ? EIO : FileOperations::Unlink(path);
  }
  int Stat(const char* path, struct stat* info) override {
    return Fail("Stat") ? EIO : FileOperations::Stat(path, info);
  }
  int LinkStat(const char* path, struct stat* info) override {
    return Fail("LinkStat") ? EIO : FileOperations::LinkStat(path, info);
  }
  int StatDescriptor(int descriptor, struct stat* info) override {
    return Fail("StatDescriptor") ? EIO : FileOperations::StatDescriptor(descriptor, info);
  }
  int ChangeMode(int descriptor, mode_t mode) override {
    return Fail("ChangeMode") ? EIO : FileOperations::ChangeMode(descriptor, mode);
  }
  int ChangeGroup(int descriptor, gid_t group) override {
    return Fail("ChangeGroup") ? EIO : FileOperations::ChangeGroup(descriptor, group);
  }

 private:
  bool Fail(const char* name) {
    names.push_back(name);
    return ++calls == failAt;
  }
};

// How the source is backed up: not at all, by a hard link, or by a rename
// on a file system without hard links.
struct BackupMode {
  const char* label;
  bool backup;
  bool noHardLinks;
};
constexpr BackupMode kBackupModes[] = {{"without backups", false, false},
                                       {"with backups", true, false},
                                       {"with backups, no hard links", true, true}};

// Each backup mode on a file system that swaps two names in one step
// (false) and on one that cannot (true).
std::vector<std::pair<BackupMode, bool>> BackupModesWithAndWithoutExchange() {
  std::vector<std::pair<BackupMode, bool>> modes;
  for (const bool noExchange : {false, true}) {
    for (const BackupMode& mode : kBackupModes) modes.emplace_back(mode, noExchange);
  }
  return modes;
}

// Every file-system call of one stamped file made to fail in turn, with
// and without backups, on a file system without hard links and on one
// that cannot swap two names: the source is stamped or as it was under its
// own name, the log says which, a backup exists only beside a stamped
// source, and no copy is left.
TEST(StampedFileSafetyTest, AFailureAtEveryCallLosesAndLeavesNothing) {
  for (const auto& [mode, noExchange] : BackupModesWithAndWithoutExchange()) {
    SCOPED_TRACE(std::string(mode.label) + (noExchange ? ", no exchange" : ""));
    int callsOfACleanRun = 0;
    int stampedRuns = 0, failedRuns = 0;
    for (int failAt = 0; failAt == 0 || failAt <= callsOfACleanRun; ++failAt) {
      ScratchDir scratch;
      const std::string source = scratch.File("a.pdf");
      test::WriteSamplePdf(source);
      chmod(source.c_str(), 0640);
      const std::string original = ReadFileBytes(source);
      FaultAtCall files;
      files.failAt = failAt;
      files.noHardLinks = mode.noHardLinks;
      files.noExchange = noExchange;
      test::WorkerHarness harness(false, &files);
      SetToSaveUnchanged(harness, source, mode.backup);
      harness.Run();
      if (failAt == 0) {
        callsOfACleanRun = files.calls;
        ASSERT_GT(callsOfACleanRun, 5);
      }
      SCOPED_TRACE("failing call " + std::to_string(failAt) + " (" +
                   (failAt > 0 ? files.names[failAt - 1] : std::string("none")) + ")");

      const bool done = harness.LinesStartingWith("Done.").size() == 1;
      ++(done ? stampedRuns : failedRuns);
      EXPECT_EQ(harness.LinesStartingWith("Error: ").size(), done ? 0u : 1u);
      const std::string now = ReadFileBytes(source);
      struct stat info {};
      ASSERT_EQ(lstat(source.c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      std::map<std::string, std::string> expected = {{"a.pdf", "file " + now}};
      if (done) {
        EXPECT_NE(now, original);
        EXPECT_TRUE(QpdfChecks(source));
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        if (mode.backup) expected["a.pdf.old"] = "file " + original;
      } else {
        EXPECT_EQ(now, original);
      }
      EXPECT_EQ(Snapshot(scratch.path()), expected);
    }
    // Calls whose failure does no harm (the group, the last close) still
    // stamp; every other one is an error.
    EXPECT_GT(stampedRuns, 1);
    EXPECT_GT(failedRuns, 5);
  }
}

// The system's calls; saveNewer runs once, when the stamped copy has been
// written (after the run read the source, before the commit) or when the
// commit writes the copy out to the disk.
class SavedDuringTheRun : public FileOperations {
 public:
  bool atCommit = false;
  bool noHardLinks = false;
  std::function<void()> saveNewer;

  void StartWriteBack(int descriptor) override {
    if (!atCommit) SaveNewer();
    FileOperations::StartWriteBack(descriptor);
  }
  int Sync(int descriptor) override {
    if (atCommit) SaveNewer();
    return FileOperations::Sync(descriptor);
  }
  int Link(const char* from, const char* to) override {
    return noHardLinks ? EPERM : FileOperations::Link(from, to);
  }

 private:
  void SaveNewer() {
    if (saveNewer) std::exchange(saveNewer, nullptr)();
  }
};

// Another program saves a newer version of the source while the run
// stamps it, by renaming a new file over it or by rewriting it in place:
// the run logs that the file changed and leaves it as that program left
// it, with no copy and no backup beside it.
TEST(StampedFileSafetyTest, ANewerVersionSavedDuringTheRunIsKept) {
  for (const BackupMode& mode : kBackupModes) {
    for (const bool inPlace : {false, true}) {
      for (const bool atCommit : {false, true}) {
        SCOPED_TRACE(std::string(mode.label) + (inPlace ? ", rewritten in place" : ", renamed over") +
                     (atCommit ? " during the commit" : " before the commit"));
        ScratchDir scratch;
        const std::string source = scratch.File("a.pdf");
        test::WriteSamplePdf(source);
        std::string newer;
        struct stat saved {};
        SavedDuringTheRun files;
        files.atCommit = atCommit;
        files.noHardLinks = mode.noHardLinks;
        files.saveNewer = [&] {
          // A longer file: its size tells it apart whatever the clock.
          newer = ReadFileBytes(source) + "% saved again\n";
          if (inPlace) {
            WriteFileBytes(source, newer);
          } else {
            WriteFileBytes(source + ".saving", newer);
            ASSERT_EQ(rename((source + ".saving").c_str(), source.c_str()), 0);
          }
          ASSERT_EQ(lstat(source.c_str(), &saved), 0);
        };
        test::WorkerHarness harness(false, &files);
        SetToSaveUnchanged(harness, source, mode.backup);
        harness.Run();

        ASSERT_FALSE(newer.empty());
        ExpectLoggedAsChangedElsewhere(harness, source);
        struct stat now {};
        ASSERT_EQ(lstat(source.c_str(), &now), 0);
        ExpectSameFileAndTime(now, saved);
        EXPECT_EQ(Snapshot(scratch.path()),
                  (std::map<std::string, std::string>{{"a.pdf", "file " + newer}}));
      }
    }
  }
}

// The system's calls; act runs once, inside the call that puts the
// stamped copy at the source's name (the swap of the two names, or the
// rename where they cannot be swapped), just before the system makes it.
class ActsWhileTheCopyTakesTheName : public FileOperations {
 public:
  bool noHardLinks = false;
  std::function<void()> act;

  int Link(const char* from, const char* to) override {
    return noHardLinks ? EPERM : FileOperations::Link(from, to);
  }
  int Exchange(const char* first, const char* second) override {
    if (IsCopy(first)) Act();
    return FileOperations::Exchange(first, second);
  }
  int Rename(const char* from, const char* to) override {
    if (IsCopy(from)) Act();
    return FileOperations::Rename(from, to);
  }
  int RenameNew(const char* from, const char* to) override {
    if (IsCopy(from)) Act();
    return FileOperations::RenameNew(from, to);
  }

 private:
  static bool IsCopy(const std::string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".tmp") == 0;
  }
  void Act() {
    if (act) std::exchange(act, nullptr)();
  }
};

// Another program saves, removes or replaces the source by a link in the
// very moment the stamped copy takes its name, with and without backups:
// the run logs that the file changed, and the name holds what that
// program left there (the same bytes, file and time), with no copy and no
// backup beside it.
TEST(StampedFileSafetyTest, AChangeWhileTheCopyTakesTheNameIsKept) {
  const struct {
    const char* label;
    void (*act)(const std::string& source);
  } acts[] = {
      {"renamed over",
       [](const std::string& source) {
         WriteFileBytes(source + ".saving", "%PDF-1.4 saved again\n");
         ASSERT_EQ(rename((source + ".saving").c_str(), source.c_str()), 0);
       }},
      {"rewritten in place",
       [](const std::string& source) {
         WriteFileBytes(source, ReadFileBytes(source) + "% saved again\n");
       }},
      // Same size; the clock of a coarse file system may not move between
      // two quick writes, so the new time is set outright.
      {"rewritten in place, same size",
       [](const std::string& source) {
         std::string bytes = ReadFileBytes(source);
         bytes.back() = bytes.back() == ' ' ? '\n' : ' ';
         WriteFileBytes(source, bytes);
         const timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
       }},
      {"removed", [](const std::string& source) { ASSERT_EQ(unlink(source.c_str()), 0); }},
      {"replaced by a link",
       [](const std::string& source) {
         ASSERT_EQ(symlink("elsewhere.pdf", (source + ".saving").c_str()), 0);
         ASSERT_EQ(rename((source + ".saving").c_str(), source.c_str()), 0);
       }},
  };
  for (const BackupMode& mode : kBackupModes) {
    for (const auto& act : acts) {
      SCOPED_TRACE(std::string(mode.label) + ", " + act.label);
      ScratchDir scratch;
      const std::string source = scratch.File("a.pdf");
      test::WriteSamplePdf(source);
      WriteFileBytes(scratch.File("elsewhere.pdf"), "someone else's file");
      ActsWhileTheCopyTakesTheName files;
      files.noHardLinks = mode.noHardLinks;
      std::map<std::string, std::string> left;
      struct stat saved {};
      files.act = [&] {
        act.act(source);
        // What that program left; the copy and a backup are the run's own.
        const auto all = Snapshot(scratch.path());
        for (const char* name : {"a.pdf", "elsewhere.pdf"}) {
          if (const auto entry = all.find(name); entry != all.end()) left.insert(*entry);
        }
        if (lstat(source.c_str(), &saved) != 0) saved = {};
      };
      test::WorkerHarness harness(false, &files);
      SetToSaveUnchanged(harness, source, mode.backup);
      harness.Run();

      ASSERT_FALSE(left.empty());
      ExpectLoggedAsChangedElsewhere(harness, source);
      EXPECT_EQ(Snapshot(scratch.path()), left);
      struct stat now {};
      if (lstat(source.c_str(), &now) != 0) now = {};
      ExpectSameFileAndTime(now, saved);
    }
  }
}

// A disk that fills at one step of stamping a file: the stamped copy's
// bytes (its descriptor is made to lead to /dev/full, which refuses every
// write with ENOSPC), or one of the calls that make the copy, flush it or
// back up the source, which answers ENOSPC.
class FullDisk : public FileOperations {
 public:
  explicit FullDisk(std::string fullAt) : fullAt_(std::move(fullAt)) {}

  int CreateNew(const char* path, int& descriptor) override {
    if (fullAt_ == "CreateNew") return ENOSPC;
    const int error = FileOperations::CreateNew(path, descriptor);
    if (error == 0 && fullAt_ == "Write") {
      const int device = open("/dev/full", O_WRONLY | O_CLOEXEC);
      EXPECT_GE(device, 0);
      EXPECT_EQ(dup3(device, descriptor, O_CLOEXEC), descriptor);
      close(device);
      copy_ = path;
      redirected_ = descriptor;
    }
    return error;
  }
  // The copy's own file rather than the device, so that the copy is known
  // as the run's own and removed.
  int StatDescriptor(int descriptor, struct stat* info) override {
    if (descriptor == redirected_) return FileOperations::LinkStat(copy_.c_str(), info);
    return FileOperations::StatDescriptor(descriptor, info);
  }
  int Sync(int descriptor) override {
    return fullAt_ == "Sync" ? ENOSPC : FileOperations::Sync(descriptor);
  }
  int Link(const char* from, const char* to) override {
    return fullAt_ == "Link" ? ENOSPC : FileOperations::Link(from, to);
  }

 private:
  std::string fullAt_;
  std::string copy_;
  int redirected_ = -1;
};

// Wherever the disk fills, the log line says so in the system's words,
// the source is left as it was and nothing is left beside it.
TEST(StampedFileSafetyTest, AFullDiskIsLoggedInTheSystemsWords) {
  const struct {
    const char* fullAt;
    // The line is "Error: " + head, then, for a line that names the copy,
    // its eight random characters and tail. "@" stands for the folder.
    std::string head;
    std::string tail;
  } cases[] = {
      {"Write", "General Level ( Cannot Save Buffer To File: No space left on device )", ""},
      {"CreateNew", "Cannot create @a.pdf.", ".tmp: No space left on device"},
      {"Sync", "Cannot write @a.pdf.", ".tmp: No space left on device"},
      {"Link", "Cannot create backup @a.pdf.old: No space left on device", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fullAt);
    ScratchDir scratch;
    const std::string source = scratch.File("a.pdf");
    test::WriteSamplePdf(source);
    const std::string original = ReadFileBytes(source);
    FullDisk files(c.fullAt);
    test::WorkerHarness harness(false, &files);
    SetToSaveUnchanged(harness, source, true);
    harness.Run();

    const std::vector<std::string> errors = harness.LinesStartingWith("Error: ");
    ASSERT_EQ(errors.size(), 1u);
    const std::string& line = errors[0];
    std::string head = "Error: " + c.head;
    if (const size_t at = head.find('@'); at != std::string::npos) {
      head.replace(at, 1, scratch.path() + "/");
    }
    if (c.tail.empty()) {
      EXPECT_EQ(line, head);
    } else {
      EXPECT_EQ(line.rfind(head, 0), 0u) << line;
      EXPECT_EQ(line.size(), head.size() + 8 + c.tail.size()) << line;
      EXPECT_EQ(line.substr(line.size() - c.tail.size()), c.tail) << line;
    }
    EXPECT_EQ(Snapshot(scratch.path()),
              (std::map<std::string, std::string>{{"a.pdf", "file " + original}}));
  }
}

}  // namespace
}  // namespace vantrel
