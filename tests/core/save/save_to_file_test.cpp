// Saving to a file never damages what was at the target: a save that fails
// leaves the previous file byte for byte and no temporary file behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "engine/core/save/save.h"
#include "engine/core/security/document_security.h"
#include "support/counting_allocator.h"
#include "support/engine_fixture.h"
#include "support/file_size_limit.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"

namespace tavex {
namespace {

using test::RaisedBy;

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  DIR* directory = opendir(folder.c_str());
  while (dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(directory);
  return names;
}

class SaveToFileTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    previous = "%PDF-1.4 the previous file\n";
    target = test::WriteFixture(scratch.path(), "target.pdf", previous);
  }
  EngineDocument* Open(const std::string& bytes) {
    source = bytes;
    return DocOpenMemory(context, source.data(), static_cast<uint32_t>(source.size()));
  }
  void ExpectTargetUntouched() {
    EXPECT_EQ(test::ReadFileBytes(target), previous);
    EXPECT_EQ(Entries(scratch.path()), std::set<std::string>{"target.pdf"});
  }
  test::ScratchDir scratch;
  std::string previous, target, source;
};

TEST_F(SaveToFileTest, AFailedSaveLeavesThePreviousFile) {
  // A damaged page tree: the page's object is not where the table says.
  EngineDocument* damaged = Open(test::BuildPdf(test::OnePageDocument("0 0 m")));
  damaged->xrefTable[3].offset = 1;
  EXPECT_EQ(RaisedBy(context, [&] { DocSaveToFile(damaged, target.c_str()); }),
            err::kCorruptedFile);
  ExpectTargetUntouched();
  DocFree(damaged);

  // A wrong password leaves the document locked.
  const std::string plain = test::WriteFixture(scratch.path(), "plain.pdf", test::SampleDocument());
  const std::string locked = scratch.File("locked.pdf");
  test::RunCommand("qpdf --encrypt u o 128 --use-aes=y -- '" + plain + "' '" + locked + "'");
  EngineDocument* encrypted = DocOpenFile(context, locked.c_str());
  unlink(plain.c_str());
  unlink(locked.c_str());
  EXPECT_EQ(DocCheckPassword(encrypted, "wrong"), 0);
  EXPECT_EQ(RaisedBy(context, [&] { DocSaveToFile(encrypted, target.c_str()); }),
            err::kCorruptedFile);
  ExpectTargetUntouched();
  DocFree(encrypted);
}

// A disk that fills: the file-size limit makes writes past 512 bytes fail.
TEST_F(SaveToFileTest, AFullDiskLeavesThePreviousFile) {
  EngineDocument* document = Open(test::SampleDocument());
  document->saveLinearized = 0;
  const ErrorCode code = [&] {
    const test::FileSizeLimit limit(512);
    return RaisedBy(context, [&] { DocSaveToFile(document, target.c_str()); });
  }();
  EXPECT_EQ(code, err::kCannotSaveBuffer);
  // The system's reason comes with the code (EFBIG under the size limit).
  EXPECT_EQ(GetSystemError(context), EFBIG);
  ExpectTargetUntouched();
  DocFree(document);
}

TEST_F(SaveToFileTest, AMemoryFailureAnywhereLeavesThePreviousFile) {
  const std::string bytes = test::SampleDocument();
  bool succeeded = false;
  for (uint64_t failAt = 1; !succeeded; ++failAt) {
    EngineContext* counting = test::CreateCountingContext();
    EngineDocument* document =
        DocOpenMemory(counting, bytes.data(), static_cast<uint32_t>(bytes.size()));
    document->saveLinearized = 0;
    test::FailAllocation(failAt);
    const ErrorCode code = RaisedBy(counting, [&] { DocSaveToFile(document, target.c_str()); });
    test::FailAllocation(0);
    DocFree(document);
    DestroyEngineContext(counting);
    ASSERT_EQ(test::LiveBlocks(), 0) << "allocation " << failAt;
    succeeded = code == 0;
    if (!succeeded) {
      ASSERT_EQ(code, err::kNotEnoughMemory) << failAt;
      ExpectTargetUntouched();
    }
  }
  EXPECT_EQ(test::ReadFileBytes(target).substr(0, 8), "%PDF-1.4");
}

// A save over its own source, and one through a link, replace the file the
// path names; a replaced file keeps its permissions.
TEST_F(SaveToFileTest, ASuccessfulSaveReplacesTheTarget) {
  const std::string path = test::WriteFixture(scratch.path(), "self.pdf", test::SampleDocument());
  chmod(path.c_str(), 0640);
  EngineDocument* document = DocOpenFile(context, path.c_str());
  document->saveLinearized = 0;
  DocSaveToFile(document, path.c_str());
  DocFree(document);
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  int exit = -1;
  test::RunCommand("qpdf --check '" + path + "'", &exit);
  EXPECT_EQ(exit, 0);

  const std::string link = scratch.File("link.pdf");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EngineDocument* fresh = DocNew(context);
  fresh->saveLinearized = 0;
  DocSaveToFile(fresh, link.c_str());
  DocFree(fresh);
  ASSERT_EQ(lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_NE(test::ReadFileBytes(target), previous);
  EXPECT_EQ(Entries(scratch.path()), (std::set<std::string>{"link.pdf", "self.pdf", "target.pdf"}));

  EngineDocument* nowhere = DocNew(context);
  EXPECT_EQ(RaisedBy(context, [&] { DocSaveToFile(nowhere, "/nonexistent-folder/x.pdf"); }),
            err::kCannotCreateFile);
  DocFree(nowhere);
}

// Names beside the target that are taken (a link to a file elsewhere, a
// file, a folder) are never opened, followed, truncated or removed, and the
// new file is made private to its owner before the first byte is written.
TEST_F(SaveToFileTest, NamesBesideTheTargetAreNeverTouched) {
  const std::string outside = test::WriteFixture(scratch.path(), "outside", "elsewhere");
  const std::string folder = scratch.File("folder");
  mkdir(folder.c_str(), 0755);
  const std::string path = folder + "/out.pdf";
  ASSERT_EQ(symlink(outside.c_str(), (path + ".tmp").c_str()), 0);
  test::WriteFixture(folder, "out.pdf.0.tmp", "notes");
  mkdir((path + ".1.tmp").c_str(), 0755);
  for (int n = 0; n < 2; ++n) {
    // First a new file, then one that replaces the first.
    EngineDocument* document = DocNew(context);
    document->saveLinearized = 0;
    DocSaveToFile(document, path.c_str());
    DocFree(document);
  }
  EXPECT_EQ(test::ReadFileBytes(outside), "elsewhere");
  EXPECT_EQ(test::ReadFileBytes(folder + "/out.pdf.0.tmp"), "notes");
  EXPECT_EQ(Entries(folder),
            (std::set<std::string>{"out.pdf", "out.pdf.tmp", "out.pdf.0.tmp", "out.pdf.1.tmp"}));
  struct stat status;
  ASSERT_EQ(lstat(path.c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  int exit = -1;
  test::RunCommand("qpdf --check '" + path + "' >/dev/null", &exit);
  EXPECT_EQ(exit, 0);
}

// Saving into a file the caller opened: the caller's descriptor stays
// open, the file is complete, and a write that fails raises 10.
TEST_F(SaveToFileTest, SaveToDescriptor) {
  const std::string path = scratch.File("opened.pdf");
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(descriptor, 0);
  EngineDocument* document = Open(test::SampleDocument());
  document->saveLinearized = 0;
  DocSaveToDescriptor(document, descriptor);
  EXPECT_EQ(fcntl(descriptor, F_GETFD), 0);
  EXPECT_EQ(close(descriptor), 0);
  int exit = -1;
  test::RunCommand("qpdf --check '" + path + "' >/dev/null", &exit);
  EXPECT_EQ(exit, 0);

  const std::string full = scratch.File("full.pdf");
  const int second = open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  const ErrorCode code = [&] {
    const test::FileSizeLimit limit(512);
    return RaisedBy(context, [&] { DocSaveToDescriptor(document, second); });
  }();
  EXPECT_EQ(code, err::kCannotSaveBuffer);
  EXPECT_EQ(GetSystemError(context), EFBIG);
  EXPECT_EQ(close(second), 0);

  // A full disk, named as the system names it.
  const int device = open("/dev/full", O_WRONLY);
  ASSERT_GE(device, 0);
  EXPECT_EQ(RaisedBy(context, [&] { DocSaveToDescriptor(document, device); }),
            err::kCannotSaveBuffer);
  EXPECT_EQ(GetSystemError(context), ENOSPC);
  EXPECT_EQ(close(device), 0);
  DocFree(document);

  EngineDocument* fresh = DocNew(context);
  EXPECT_EQ(RaisedBy(context, [&] { DocSaveToDescriptor(fresh, -1); }), err::kCannotCreateFile);
  EXPECT_EQ(GetSystemError(context), EBADF);
  DocFree(fresh);
}

}  // namespace
}  // namespace tavex
