#include "app/worker/commit_stamped_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

// The system's calls, except the ones a case makes fail.
class FaultyOperations : public FileOperations {
 public:
  int linkError = 0;
  int copyRenameError = 0;  // renaming the ".tmp" copy over the name
  int Link(const char* from, const char* to) override {
    return linkError ? linkError : FileOperations::Link(from, to);
  }
  int Rename(const char* from, const char* to) override {
    if (copyRenameError && EndsWith(from, ".tmp")) return copyRenameError;
    return FileOperations::Rename(from, to);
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
// its permissions; an existing backup is never touched.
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
  for (const CommitCase& test : cases) {
    SCOPED_TRACE(test.label);
    ScratchDir scratch;
    const std::string name = scratch.File("a.pdf");
    WriteFileBytes(name, "source");
    chmod(name.c_str(), test.mode);
    std::vector<std::string> earlier = {name + ".old", name + ".old[1]"};
    earlier.resize(test.existingBackups);
    for (const std::string& backup : earlier) WriteFileBytes(backup, "earlier backup");
    FaultyOperations operations;
    operations.linkError = test.linkError;
    operations.copyRenameError = test.copyRenameError;

    std::unique_ptr<StampedCopy> copy = CopyHolding(name, "stamped", operations);
    const std::string copyPath = copy->Path();

    bool raised = false;
    try {
      CommitStampedFile(name, *copy, test.backup, operations);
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
      EXPECT_THROW(CommitStampedFile(name, *copy, backup), EInOutError);
      copy.reset();
      EXPECT_EQ(ReadFileBytes(name), "source");
      EXPECT_EQ(ReadFileBytes(copyPath), link ? "someone else's" : "planted");
      EXPECT_EQ(ReadFileBytes(elsewhere), "someone else's");
      EXPECT_FALSE(Exists(name + ".old"));
    }
  }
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
