#include "app/worker/commit_stamped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/exception.h"
#include "support/engine_fixture.h"

namespace vantrel {
namespace {

using tavex::test::ReadFileBytes;
using tavex::test::ScratchDir;
using tavex::test::WriteFileBytes;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The system's calls, except the ones a case makes fail. With noExchange
// the file system cannot swap two names.
class FaultyOperations : public FileOperations {
 public:
  bool noExchange = false;
  int linkError = 0;
  int copyRenameError = 0;  // putting the ".tmp" copy at the name
  int Link(const char* from, const char* to) override {
    return linkError ? linkError : FileOperations::Link(from, to);
  }
  int Exchange(const char* first, const char* second) override {
    if (noExchange) return EINVAL;
    if (copyRenameError && EndsWith(first, ".tmp")) return copyRenameError;
    return FileOperations::Exchange(first, second);
  }
  int Rename(const char* from, const char* to) override {
    if (copyRenameError && EndsWith(from, ".tmp")) return copyRenameError;
    return FileOperations::Rename(from, to);
  }
  // The copy goes to a name the backup has freed without replacing.
  int RenameNew(const char* from, const char* to) override {
    if (copyRenameError && EndsWith(from, ".tmp")) return copyRenameError;
    return FileOperations::RenameNew(from, to);
  }
};

// A stamped copy of name holding bytes, as the worker leaves it for the
// commit.
std::unique_ptr<StampedCopy> CopyHolding(const std::string& name, const std::string& bytes,
                                         FileOperations& operations) {
  auto copy = std::make_unique<StampedCopy>(name, operations);
  EXPECT_EQ(write(copy->Descriptor(), bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  return copy;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A commit of a copy holding "stamped" over name, the copy then removed
// as its owner does: the failure's message (empty where the commit
// succeeds) and where the copy was.
struct Committed {
  std::string message;
  std::string copyPath;
};
Committed CommitCopy(const std::string& name, bool backup, const FileIdentity& read,
                     FileOperations& operations) {
  std::unique_ptr<StampedCopy> copy = CopyHolding(name, "stamped", operations);
  Committed commit{"", copy->Path()};
  try {
    CommitStampedFile(name, *copy, backup, read, operations);
  } catch (const EInOutError& error) {
    commit.message = error.what();
  }
  return commit;
}

// The file at path as a run that reads it now sees it.
FileIdentity AsRead(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  return FileIdentity(info);
}

struct CommitCase {
  const char* label;
  mode_t mode;
  bool backup;
  int existingBackups;  // .old, then .old[1] ... already taken
  int linkError;
  int copyRenameError;
  bool raises;
  const char* backupName;  // where the source must be kept, "" for nowhere
};

// Whatever fails, the source or its backup is intact and findable, with
// its permissions; an existing backup is never touched. Alike where two
// names can be swapped and where they cannot.
TEST(CommitStampedFileTest, SourceSurvivesEveryFault) {
  const std::vector<CommitCase> cases = {
      {"replace", 0640, false, 0, 0, 0, false, ""},
      {"private source stays private", 0600, false, 0, 0, 0, false, ""},
      {"backup", 0644, true, 0, 0, 0, false, "a.pdf.old"},
      {"backups .old and .old[1] taken", 0644, true, 2, 0, 0, false, "a.pdf.old[2]"},
      {"read-only without backup", 0444, false, 0, 0, 0, true, ""},
      {"read-only with backup", 0444, true, 0, 0, 0, false, "a.pdf.old"},
      {"rename fails", 0644, false, 0, 0, EIO, true, ""},
      {"rename fails after backup", 0644, true, 0, 0, EIO, true, ""},
      {"no hard links: backup by rename", 0644, true, 0, EPERM, 0, false, "a.pdf.old"},
      {"no hard links, then disk full", 0644, true, 0, EPERM, ENOSPC, true, ""},
      {"disk full at the backup", 0644, true, 0, ENOSPC, 0, true, ""},
  };
  for (const bool noExchange : {false, true}) {
    for (const CommitCase& test : cases) {
      SCOPED_TRACE(std::string(test.label) + (noExchange ? ", no exchange" : ""));
      ScratchDir scratch;
      const std::string name = scratch.File("a.pdf");
      WriteFileBytes(name, "source");
      chmod(name.c_str(), test.mode);
      std::vector<std::string> earlier = {name + ".old", name + ".old[1]"};
      earlier.resize(test.existingBackups);
      for (const std::string& backup : earlier) WriteFileBytes(backup, "earlier backup");
      FaultyOperations operations;
      operations.noExchange = noExchange;
      operations.linkError = test.linkError;
      operations.copyRenameError = test.copyRenameError;

      std::unique_ptr<StampedCopy> copy = CopyHolding(name, "stamped", operations);
      const std::string copyPath = copy->Path();

      bool raised = false;
      try {
        CommitStampedFile(name, *copy, test.backup, AsRead(name), operations);
      } catch (const EInOutError& error) {
        raised = true;
        EXPECT_NE(std::string(error.what()), "");
      }
      EXPECT_EQ(raised, test.raises);
      EXPECT_EQ(ReadFileBytes(name), test.raises ? "source" : "stamped");
      EXPECT_EQ(ModeOf(name), test.mode);
      // A failed commit leaves the copy to its owner, which removes it.
      EXPECT_EQ(Exists(copyPath), test.raises);
      copy.reset();
      EXPECT_FALSE(Exists(copyPath));
      for (const std::string& backup : earlier) EXPECT_EQ(ReadFileBytes(backup), "earlier backup");
      if (*test.backupName) {
        EXPECT_EQ(ReadFileBytes(scratch.File(test.backupName)), "source");
      } else {
        EXPECT_EQ(Exists(name + ".old[" + std::to_string(earlier.size()) + "]"), false);
        EXPECT_EQ(Exists(name + ".old") , !earlier.empty());
      }
    }
  }
}

// A copy whose name was taken over after it was made (the file removed and
// another, or a link, put there) is neither renamed over the source nor
// removed.
TEST(CommitStampedFileTest, AReplacedCopyIsNotRenamed) {
  for (const bool link : {false, true}) {
    for (const bool backup : {false, true}) {
      SCOPED_TRACE(std::string(link ? "link" : "file") + (backup ? " with backup" : ""));
      ScratchDir scratch;
      const std::string name = scratch.File("a.pdf");
      const std::string elsewhere = scratch.File("elsewhere");
      WriteFileBytes(name, "source");
      WriteFileBytes(elsewhere, "someone else's");
      auto copy = CopyHolding(name, "stamped", SystemFileOperations());
      const std::string copyPath = copy->Path();
      ASSERT_EQ(unlink(copyPath.c_str()), 0);
      if (link) {
        ASSERT_EQ(symlink(elsewhere.c_str(), copyPath.c_str()), 0);
      } else {
        WriteFileBytes(copyPath, "planted");
      }
      EXPECT_FALSE(copy->IsIntact());
      EXPECT_THROW(CommitStampedFile(name, *copy, backup, AsRead(name)), EInOutError);
      copy.reset();
      EXPECT_EQ(ReadFileBytes(name), "source");
      EXPECT_EQ(ReadFileBytes(copyPath), link ? "someone else's" : "planted");
      EXPECT_EQ(ReadFileBytes(elsewhere), "someone else's");
      EXPECT_FALSE(Exists(name + ".old"));
    }
  }
}

// The system's calls, and one moment at which another program saves a newer
// version under the name: just before the first call of the named kind
// ("LinkStat" only on the copy, the look that precedes the last one at
// the name). With noHardLinks every link answers EPERM; with noExchange
// the file system cannot swap two names.
class SavedMeanwhile : public FileOperations {
 public:
  std::string moment;
  std::function<void()> save;
  bool noHardLinks = false;
  bool noExchange = false;

  int Sync(int descriptor) override {
    At("Sync");
    return FileOperations::Sync(descriptor);
  }
  int Link(const char* from, const char* to) override {
    At("Link");
    return noHardLinks ? EPERM : FileOperations::Link(from, to);
  }
  int LinkStat(const char* path, struct stat* info) override {
    if (EndsWith(path, ".tmp")) At("LinkStat");
    return FileOperations::LinkStat(path, info);
  }
  int Exchange(const char* first, const char* second) override {
    return noExchange ? EINVAL : FileOperations::Exchange(first, second);
  }

 private:
  void At(const std::string& call) {
    if (call != moment || !save) return;
    std::function<void()> once;
    once.swap(save);
    once();
  }
};

struct FileState {
  std::string bytes;
  ino_t inode;
  timespec modified;
};

FileState StateOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0);
  return {tavex::test::ReadFileBytes(path), info.st_ino, info.st_mtim};
}

// A newer version saved under the name after the run read it, at any
// moment up to the last look at the name, by a rename over the name or by
// a rewrite in place, where two names can be swapped and where they
// cannot: the newer file stays as that program left it, no copy and no
// backup of it are left, and the failure says the file changed.
TEST(CommitStampedFileTest, ANewerVersionIsNeverReplaced) {
  struct Save {
    const char* label;
    void (*write)(const std::string& name);
  };
  const Save saves[] = {
      {"renamed over the name",
       [](const std::string& name) {
         WriteFileBytes(name + ".saving", "newer version");
         ASSERT_EQ(rename((name + ".saving").c_str(), name.c_str()), 0);
       }},
      {"rewritten in place, longer",
       [](const std::string& name) {
         const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
         ASSERT_EQ(write(descriptor, "newer version", 13), 13);
         close(descriptor);
       }},
      // Same size; the clock of a coarse file system may not move between
      // two quick writes, so the new time is set outright.
      {"rewritten in place, same size",
       [](const std::string& name) {
         const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
         ASSERT_EQ(write(descriptor, "SOURCE", 6), 6);
         const timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
         futimens(descriptor, times);
         close(descriptor);
       }},
  };
  struct Mode {
    const char* label;
    bool backup;
    bool noHardLinks;
  };
  const Mode modes[] = {{"without backup", false, false},
                        {"backup by link", true, false},
                        {"backup by rename", true, true}};
  for (const bool noExchange : {false, true}) {
    // Before the commit, while the copy is written out, just before the
    // backup, and between the backup and the last look at the name.
    const char* const moments[] = {"", "Sync", "Link", "LinkStat"};
    for (const Save& save : saves) {
      for (const Mode& mode : modes) {
        for (const std::string moment : moments) {
          if (moment == "Link" && !mode.backup) continue;
          SCOPED_TRACE(std::string(save.label) + ", " + mode.label + ", at " +
                       (moment.empty() ? "the start" : moment) +
                       (noExchange ? ", no exchange" : ""));
          ScratchDir scratch;
          const std::string name = scratch.File("a.pdf");
          WriteFileBytes(name, "source");
          const FileIdentity read = AsRead(name);
          SavedMeanwhile operations;
          operations.noHardLinks = mode.noHardLinks;
          operations.noExchange = noExchange;
          FileState newer;
          const auto saveNewer = [&] {
            save.write(name);
            newer = StateOf(name);
          };
          if (moment.empty()) {
            saveNewer();
          } else {
            operations.moment = moment;
            operations.save = saveNewer;
          }
          const Committed commit = CommitCopy(name, mode.backup, read, operations);
          EXPECT_EQ(commit.message,
                    name + " was changed by another program during the run; it is left as it is");
          const FileState now = StateOf(name);
          EXPECT_EQ(now.bytes, newer.bytes);
          EXPECT_EQ(now.inode, newer.inode);
          EXPECT_EQ(now.modified.tv_sec, newer.modified.tv_sec);
          EXPECT_EQ(now.modified.tv_nsec, newer.modified.tv_nsec);
          EXPECT_FALSE(Exists(commit.copyPath));
          EXPECT_FALSE(Exists(name + ".saving"));
          EXPECT_FALSE(Exists(name + ".old"));
          EXPECT_FALSE(Exists(name + ".old[1]"));
        }
      }
    }
  }
}

// The system's calls; a newer version is renamed over the name inside the
// call that puts the copy there, just before the system makes it. With
// noExchange the file system cannot swap two names and has no hard links;
// exchangeBackError makes the swap that undoes the first one fail.
class SavedAsTheCopyTakesTheName : public FileOperations {
 public:
  bool noExchange = false;
  int exchangeBackError = 0;
  std::string name;

  int Link(const char* from, const char* to) override {
    return noExchange ? EPERM : FileOperations::Link(from, to);
  }
  int Exchange(const char* first, const char* second) override {
    if (noExchange) return EINVAL;
    if (++exchanges_ == 2 && exchangeBackError) return exchangeBackError;
    SaveNewer(first);
    return FileOperations::Exchange(first, second);
  }
  int RenameNew(const char* from, const char* to) override {
    SaveNewer(from);
    return FileOperations::RenameNew(from, to);
  }

 private:
  void SaveNewer(const std::string& from) {
    if (saved_ || !EndsWith(from, ".tmp")) return;
    saved_ = true;
    WriteFileBytes(name + ".saving", "newer version");
    ASSERT_EQ(rename((name + ".saving").c_str(), name.c_str()), 0);
  }
  int exchanges_ = 0;
  bool saved_ = false;
};

// Where the names cannot be swapped back, nothing more is undone and the
// failure says where each file is: the copy at the name, the newer
// version at the copy's name, which its owner then leaves alone.
TEST(CommitStampedFileTest, ANameThatCannotBeSwappedBackIsReported) {
  ScratchDir scratch;
  const std::string name = scratch.File("a.pdf");
  WriteFileBytes(name, "source");
  SavedAsTheCopyTakesTheName operations;
  operations.name = name;
  operations.exchangeBackError = EIO;
  const Committed commit = CommitCopy(name, false, AsRead(name), operations);
  EXPECT_EQ(commit.message,
            name + " was changed by another program during the run; it is left as it is; " +
                name + " holds the stamped copy, and what it held is kept as " +
                commit.copyPath + " (Input/output error)");
  EXPECT_EQ(ReadFileBytes(name), "stamped");
  EXPECT_EQ(ReadFileBytes(commit.copyPath), "newer version");
}

// Without exchange and hard links the source moves to its backup name
// first, which leaves the name free: a newer version saved there then is
// kept, and so is the source under its backup name.
TEST(CommitStampedFileTest, WithoutExchangeANewerVersionAtTheFreedNameIsKept) {
  ScratchDir scratch;
  const std::string name = scratch.File("a.pdf");
  WriteFileBytes(name, "source");
  SavedAsTheCopyTakesTheName operations;
  operations.name = name;
  operations.noExchange = true;
  const Committed commit = CommitCopy(name, true, AsRead(name), operations);
  EXPECT_EQ(commit.message, name + " was changed by another program during the run; it is left "
                                   "as it is; the source is kept as " + name + ".old");
  EXPECT_EQ(ReadFileBytes(name), "newer version");
  EXPECT_EQ(ReadFileBytes(name + ".old"), "source");
  EXPECT_FALSE(Exists(commit.copyPath));
}

TEST(CommitStampedFileTest, ResolveLinks) {
  ScratchDir scratch;
  WriteFileBytes(scratch.File("real.pdf"), "x");
  ASSERT_EQ(symlink("real.pdf", scratch.File("link.pdf").c_str()), 0);
  ASSERT_EQ(symlink("nothing.pdf", scratch.File("broken.pdf").c_str()), 0);
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(scratch.File("real.pdf").c_str(), resolved), nullptr);
  EXPECT_EQ(ResolveLinks(scratch.File("link.pdf")), resolved);
  EXPECT_EQ(ResolveLinks(scratch.File("real.pdf")), scratch.File("real.pdf"));
  EXPECT_THROW(ResolveLinks(scratch.File("broken.pdf")), EInOutError);
}

}  // namespace
}  // namespace vantrel
