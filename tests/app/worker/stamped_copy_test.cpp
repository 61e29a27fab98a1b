#include "app/worker/stamped_copy.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "app/common/exception.h"
#include "support/engine_fixture.h"

namespace vantrel {
namespace {

using tavex::test::ReadFileBytes;
using tavex::test::ScratchDir;
using tavex::test::WriteFileBytes;

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  DIR* directory = opendir(folder.c_str());
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(directory);
  return names;
}

// Answers EEXIST for the first `taken` names, as if someone held them.
class TakenNames : public FileOperations {
 public:
  int taken = 0;
  std::set<std::string> tried;
  int CreateNew(const char* path, int& descriptor) override {
    tried.insert(path);
    if (static_cast<int>(tried.size()) <= taken) return EEXIST;
    return FileOperations::CreateNew(path, descriptor);
  }
};

// The copy is a new private file beside the source, under a name with a
// random part, and goes again when released.
TEST(StampedCopyTest, FreshPrivateFileBesideTheSource) {
  ScratchDir scratch;
  const std::string source = scratch.File("a.pdf");
  WriteFileBytes(source, "source");
  std::string first, second;
  {
    StampedCopy copy(source, SystemFileOperations());
    StampedCopy other(source, SystemFileOperations());
    first = copy.Path();
    second = other.Path();
    ASSERT_EQ(first.size(), source.size() + 13);
    EXPECT_EQ(first.substr(0, source.size() + 1), source + ".");
    EXPECT_EQ(first.substr(first.size() - 4), ".tmp");
    EXPECT_EQ(first.substr(source.size() + 1, 8).find_first_not_of(
                  "abcdefghijklmnopqrstuvwxyz0123456789"),
              std::string::npos);
    EXPECT_NE(first, second);
    struct stat info {};
    ASSERT_EQ(lstat(first.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_TRUE(copy.IsIntact());
    EXPECT_EQ(write(copy.Descriptor(), "x", 1), 1);
  }
  EXPECT_EQ(Entries(scratch.path()), std::set<std::string>{"a.pdf"});
  EXPECT_EQ(ReadFileBytes(source), "source");
}

// A taken name is passed over; when every name tried is taken, nothing is
// made and the reason is the system's.
TEST(StampedCopyTest, TakenNamesArePassedOver) {
  ScratchDir scratch;
  const std::string source = scratch.File("a.pdf");
  WriteFileBytes(source, "source");
  TakenNames some;
  some.taken = 3;
  {
    StampedCopy copy(source, some);
    EXPECT_EQ(some.tried.size(), 4u);
    EXPECT_EQ(some.tried.count(copy.Path()), 1u);
  }
  TakenNames all;
  all.taken = 1000;
  try {
    StampedCopy copy(source, all);
    ADD_FAILURE() << "made " << copy.Path();
  } catch (const EInOutError& error) {
    EXPECT_NE(std::string(error.what()).find(": File exists"), std::string::npos) << error.what();
  }
  EXPECT_EQ(all.tried.size(), 16u);
  EXPECT_EQ(Entries(scratch.path()), std::set<std::string>{"a.pdf"});
}

// A folder the user may not write to: no copy, the reason in the error.
TEST(StampedCopyTest, ReadOnlyFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into any folder";
  ScratchDir scratch;
  const std::string folder = scratch.File("locked");
  mkdir(folder.c_str(), 0755);
  WriteFileBytes(folder + "/a.pdf", "source");
  chmod(folder.c_str(), 0555);
  try {
    StampedCopy copy(folder + "/a.pdf", SystemFileOperations());
    ADD_FAILURE() << "made " << copy.Path();
  } catch (const EInOutError& error) {
    EXPECT_NE(std::string(error.what()).find(": Permission denied"), std::string::npos)
        << error.what();
  }
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(Entries(folder), std::set<std::string>{"a.pdf"});
}

// What someone put at the copy's name after it was made is not removed.
TEST(StampedCopyTest, AReplacedCopyIsLeftAlone) {
  ScratchDir scratch;
  const std::string source = scratch.File("a.pdf");
  WriteFileBytes(source, "source");
  std::string path;
  {
    StampedCopy copy(source, SystemFileOperations());
    path = copy.Path();
    ASSERT_EQ(rename(source.c_str(), path.c_str()), 0);
    EXPECT_FALSE(copy.IsIntact());
  }
  EXPECT_EQ(ReadFileBytes(path), "source");
}

}  // namespace
}  // namespace vantrel
