/*
 * Checks that opening a broken or missing PDF fails by each entry point (path, memory and caller's
 * descriptor) and leaves behind no engine allocation, no open descriptor and no change to the
 * file. Replace builds each broken shape from one good file, OpenDescriptors counts the process's
 * descriptors, and FileState records a file's bytes and modification time for before and after
 * comparison. A final test fails each allocation in turn for creating and for opening a document.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/core/document/document.h"
#include "engine/core/document/page_list.h"
#include "support/counting_allocator.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"

namespace tavex {
namespace {

using test::RaisedBy;

// Only the first occurrence is replaced, and a pattern that is absent leaves the text unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Counts the entries of /proc/self/fd, including "." and ".." and the descriptor opendir holds.
// These extras are the same in both counts, so only the difference between them matters; if the
// folder cannot be opened, the count is 0.
int OpenDescriptors() {
  int count = 0;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (readdir(folder)) ++count;
    closedir(folder);
  }
  return count;
}

// Equality also compares the modification time to the nanosecond, so a rewrite that puts back the
// same bytes still counts as a change.
struct FileState {
  std::string bytes;
  timespec modified;
  bool operator==(const FileState& other) const {
    return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

FileState StateOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return {test::ReadFileBytes(path), info.st_mtim};
}

// Each broken shape fails to open from a file and from memory; afterwards
// nothing the engine allocated is left, no descriptor stays open and the
// file is as it was.
TEST(DocumentOpenFailureTest, BrokenFilesLeaveNothingBehind) {
  const std::string good = test::BuildPdf(test::OnePageDocument("q Q"));
  // Cutting the text at "trailer" drops the trailer, startxref and end marker while keeping every
  // object and the table.
  const std::string truncated = good.substr(0, good.find("trailer"));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header only", "%PDF-1.4\n"},
      {"no startxref", Replace(good, "startxref", "startxrex")},
      {"startxref into the objects", Replace(good, "startxref\n", "startxref\n20")},
      {"truncated before the trailer", truncated},
      {"bad table row", Replace(good, " n \n", " x \n")},
      {"no Root", Replace(good, "/Root 1 0 R", "")},
      {"direct Root", Replace(good, "/Root 1 0 R", "/Root << /Type /Catalog >>")},
      {"Root not a dictionary", Replace(good, "/Root 1 0 R", "/Root 4 0 R")},
      {"Root missing", Replace(good, "/Root 1 0 R", "/Root 40 0 R")},
      {"unterminated string in the catalog",
       Replace(good, "/Type /Catalog", "/Type /Catalog /S (open")},
      {"Encrypt not a dictionary", Replace(good, "/Root 1 0 R", "/Root 1 0 R /Encrypt 3 0 R")},
      {"Encrypt with an unknown filter",
       Replace(Replace(good, "/Root 1 0 R", "/Root 1 0 R /Encrypt 5 0 R /ID [(a)(a)]"),
               "xref\n", "5 0 obj << /Filter /Other /V 1 /R 2 /O (x) /U (y) /P -4 >> endobj\nxref\n")},
      {"direct Encrypt with short keys",
       Replace(good, "/Root 1 0 R",
               "/Root 1 0 R /Info << /Title (t) >> /ID [(a)(a)]"
               " /Encrypt << /Filter /Standard /V 1 /R 2 /O (x) /U (y) /P -4 >>")},
      {"direct Encrypt not a dictionary", Replace(good, "/Root 1 0 R", "/Root 1 0 R /Encrypt 5")},
  };
  test::ScratchDir scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = test::WriteFixture(scratch.path(), "broken.pdf", c.bytes);
    const FileState before = StateOf(path);
    const int descriptors = OpenDescriptors();
    EngineContext* context = test::CreateCountingContext();
    // The same bytes must fail through both the path entry point and the memory entry point.
    EXPECT_NE(RaisedBy(context, [&] { DocOpenFile(context, path.c_str()); }), 0u);
    EXPECT_NE(RaisedBy(context, [&] {
                DocOpenMemory(context, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
              }),
              0u);
    // The caller's descriptor stays open and the caller's.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(RaisedBy(context, [&] { DocOpenDescriptor(context, descriptor); }), 0u);
    EXPECT_EQ(::close(descriptor), 0);
    // The context is destroyed before the leak check, so its own blocks are not counted as live.
    DestroyEngineContext(context);
    EXPECT_EQ(test::LiveBlocks(), 0);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_TRUE(StateOf(path) == before);
  }
}

TEST(DocumentOpenFailureTest, MissingFileRaisesCannotOpenFile) {
  test::ScratchDir scratch;
  EngineContext* context = test::CreateCountingContext();
  EXPECT_EQ(RaisedBy(context, [&] { DocOpenFile(context, scratch.File("none.pdf").c_str()); }),
            err::kCannotOpenFile);
  DestroyEngineContext(context);
  EXPECT_EQ(test::LiveBlocks(), 0);
}

// A refused allocation at any point of creating or opening a document
// fails the call and leaves nothing allocated.
TEST(DocumentOpenFailureTest, EveryAllocationFailureIsCleanedUp) {
  test::ScratchDir scratch;
  const std::string sample = test::SampleDocument();
  const std::string path = test::WriteFixture(scratch.path(), "sample.pdf", sample);
  const struct {
    const char* name;
    // Captureless lambdas convert to this plain function pointer, which lets each opener ignore
    // the inputs it does not use.
    EngineDocument* (*open)(EngineContext*, const std::string&, const std::string&);
  } openers[] = {
      {"new", [](EngineContext* context, const std::string&, const std::string&) {
         return DocNew(context);
       }},
      {"file", [](EngineContext* context, const std::string& file, const std::string&) {
         return DocOpenFile(context, file.c_str());
       }},
      {"memory", [](EngineContext* context, const std::string&, const std::string& bytes) {
         return DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
       }},
      // Info and Encrypt written in the trailer itself; the buffer must
      // outlive the document.
      {"direct trailer entries",
       [](EngineContext* context, const std::string&, const std::string& bytes) {
         // Built once, on the first call, from the sample text that every call passes, so every
         // run opens the same direct-entry file.
         static const std::string direct = Replace(
             bytes, "/Info 9 0 R",
             "/Info << /Title (Direct) >> /ID [<00> <00>] /Encrypt << /Filter /Standard /V 2"
             " /R 3 /P -4 /Length 128 /O <" + std::string(64, 'a') + "> /U <" +
                 std::string(64, 'b') + "> >>");
         return DocOpenMemory(context, direct.data(), static_cast<uint32_t>(direct.size()));
       }},
      {"descriptor", [](EngineContext* context, const std::string& file, const std::string&) {
         const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
         // The descriptor is closed by the cleanup callable when opening raises, and after a
         // normal return by the close below, since the engine leaves it to the caller.
         EngineDocument* document = EngineTry(
             context, [&] { return DocOpenDescriptor(context, descriptor); },
             [&] { ::close(descriptor); });
         ::close(descriptor);
         return document;
       }},
  };
  for (const auto& opener : openers) {
    bool succeeded = false;
    // Each run uses a fresh counting context and fails the failAt-th allocation; the first run
    // that completes with no error ends the loop for that opener.
    for (uint64_t failAt = 1; !succeeded; ++failAt) {
      EngineContext* context = test::CreateCountingContext();
      test::FailAllocation(failAt);
      EngineDocument* document = nullptr;
      const ErrorCode code =
          RaisedBy(context, [&] { document = opener.open(context, path, sample); });
      // Every step passes "Not Enough Memory" on, reading the file too.
      ASSERT_TRUE(code == 0 || code == err::kNotEnoughMemory)
          << opener.name << " " << failAt << ": " << std::hex << code;
      succeeded = code == 0;
      DocFree(document);
      DestroyEngineContext(context);
      ASSERT_EQ(test::LiveBlocks(), 0) << opener.name << ": allocation " << failAt;
    }
  }
}

}  // namespace
}  // namespace tavex
