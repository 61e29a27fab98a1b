/*
 * Tests of the document save path: each case builds or opens a document through the fixtures, sets
 * writer flags such as saveLinearized, objectStreams and compactOnSave, saves to a string or a
 * file, and checks either the exact bytes or the error code that RaisedBy reports. SaveTest's
 * SetUp turns off linearized output so the classic layout can be matched byte for byte. Its Open
 * helper stores the input in the member source and passes that buffer to DocOpenMemory, so the
 * bytes live as long as the fixture. SaveLockedTest has no prepared document and builds an
 * encrypted file with the qpdf command.
 */
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/core/save/save.h"
#include "engine/core/base/writers.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::SaveToString;
using test::WithoutFileId;

class SaveTest : public test::DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    // Only the fixture's own document is affected; documents a test opens carry their own flag,
    // which is why those tests clear it again.
    document->saveLinearized = 0;
  }
  EngineDocument* Open(const std::string& bytes) {
    source = bytes;
    return DocOpenMemory(context, source.data(), static_cast<uint32_t>(source.size()));
  }
  std::string source;
  test::ScratchDir scratch;
};

// Formats one cross-reference row: the offset zero-padded to ten digits, then rest, then CRLF. For
// example, Row(15, "00000 n") gives "0000000015 00000 n\r\n", which is 20 bytes and fits in the
// 32-byte buffer.
std::string Row(size_t offset, const char* rest) {
  char row[32];
  std::snprintf(row, sizeof row, "%010zu %s\r\n", offset, rest);
  return row;
}

TEST_F(SaveTest, NewDocumentIsWrittenByteForByte) {
  const std::string saved = SaveToString(document);
  std::string expected = "%PDF-1.3\r\n\x25\xd8\xc2\xc0\xcc\r\n";
  // The expected text is built in write order, so its size just before each object is that
  // object's byte offset, and that offset goes into the object's xref row.
  const size_t first = expected.size();
  expected += "1 0 obj<</Type/Catalog/Pages 2 0 R>>\nendobj\n";
  const size_t second = expected.size();
  expected += "2 0 obj<</Type/Pages/Kids[ ]/Count 0>>\nendobj\n";
  const size_t third = expected.size();
  expected += "3 0 obj<</Producer(TavexPDF Engine 2.x)>>\nendobj\n";
  const size_t table = expected.size();
  expected += "xref\r\n0 4\r\n0000000000 65535 f\r\n" + Row(first, "00000 n") +
              Row(second, "00000 n") + Row(third, "00000 n");
  // The identifier changes on every save, so it is read from the output: the offset of 6 skips
  // "/ID[ <", and the next 32 characters are the hex identifier, which must appear twice.
  const size_t idAt = saved.find("/ID[ <");
  ASSERT_NE(idAt, std::string::npos);
  const std::string id = saved.substr(idAt + 6, 32);
  expected += "trailer\r\n<</Size 4/Root 1 0 R/Info 3 0 R/ID[ <" + id + "><" + id +
              ">]>>\r\nstartxref\r\n" + std::to_string(table) + "\r\n%%EOF";
  EXPECT_EQ(saved, expected);
}

TEST_F(SaveTest, FramingAndFreeRowsWithoutCompaction) {
  // Without compaction, object numbers are kept: deleted object 6 becomes a free row with offset
  // and generation zero, and /Size stays 8 (objects 0 to 7).
  document->compactOnSave = 0;
  CosNewInteger(document, 1, 12);                 // 4
  CosObject* dict = CosNewDict(document, 1, 1);  // 5
  CosDictPut(dict, Name("A"), CosNewName(document, 0, Name("B")));
  CosNewInteger(document, 1, 1);  // 6, deleted below
  CosNewInteger(document, 1, 2);  // 7
  XrefDeleteEntry(document, 6);
  const std::string saved = SaveToString(document);
  EXPECT_NE(saved.find("\n4 0 obj 12\nendobj\n5 0 obj<</A/B>>\nendobj\n7 0 obj 2\nendobj\n"),
            std::string::npos);
  EXPECT_NE(saved.find("\r\n0000000000 00000 f\r\n"), std::string::npos);
  EXPECT_NE(saved.find("/Size 8/"), std::string::npos);
}

// Under the fixture's default compaction, the unreferenced dictionary 4 is dropped and the
// reachable integer is renumbered into slot 4. The save also shrinks the in-memory table to 5
// entries.
TEST_F(SaveTest, CompactionDropsUnreachableObjectsAndCloseGaps) {
  CosNewDict(document, 1, 0);  // 4, reached from nowhere
  CosObject* reached = CosNewInteger(document, 1, 5);
  CosDictPut(document->root, Name("Extra"), reached);
  const std::string saved = SaveToString(document);
  EXPECT_NE(saved.find("/Extra 4 0 R"), std::string::npos);
  EXPECT_NE(saved.find("\n4 0 obj 5\nendobj\n"), std::string::npos);
  EXPECT_NE(saved.find("xref\r\n0 5\r\n"), std::string::npos);
  EXPECT_EQ(document->xrefCount, 5u);
}

TEST_F(SaveTest, InfoWithProducerIsAddedWhenMissing) {
  test::PdfBuild build = test::OnePageDocument("0 0 m");
  EngineDocument* loaded = Open(test::BuildPdf(build));
  loaded->saveLinearized = 0;
  const std::string saved = SaveToString(loaded);
  EXPECT_NE(saved.find("<</Producer(TavexPDF Engine 2.x)>>"), std::string::npos);
  // The built document has no Info, so the new Info dictionary takes the next free number, 5.
  EXPECT_NE(saved.find("/Info 5 0 R"), std::string::npos);
  DocFree(loaded);
}

// A reachable object that cannot be loaded fails the save instead of being
// written as null; an unreachable one is only dropped.
TEST_F(SaveTest, UnloadableReachableObjectsRaiseCorruptedFile) {
  const std::string good = test::BuildPdf(test::OnePageDocument("0 0 m"));
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string bytes = good;
    bytes.replace(bytes.find(from), from.size(), to);
    return bytes;
  };
  const struct {
    const char* name;
    std::string bytes;
    bool reachable;
    // This value is written into xrefTable[3], the page's row, after the file is opened, so the
    // damage is only met during the save.
    int64_t pageOffset = 0;  // replaces the page's offset when not 0
  } cases[] = {
      {"header names another object", replace("\n3 0 obj", "\n9 0 obj"), true},
      {"offset past the end", good, true, 1 << 20},
      {"parse error in the body", replace("/MediaBox [", "/MediaBox ("), true},
      {"unreachable damaged object", replace("/Kids [3 0 R]", "/Kids [     ]"), false},
  };
  for (const auto& c : cases) {
    // Each case runs with both writers and both compaction settings, four runs per case.
    for (const uint8_t objectStreams : {0, 1}) {
      for (const uint8_t compact : {1, 0}) {
        SCOPED_TRACE(std::string(c.name) + (objectStreams ? " objstm" : " classic") +
                     (compact ? " compact" : ""));
        std::string bytes = c.bytes;
        // Here the Kids array is emptied, so renaming the page's header leaves a broken object
        // that nothing references.
        if (!c.reachable) bytes.replace(bytes.find("\n3 0 obj"), 8, "\n9 0 obj");
        EngineDocument* loaded = nullptr;
        // Opening must succeed; every failure checked here has to come from the save.
        ASSERT_EQ(RaisedBy(context, [&] { loaded = Open(bytes); }), 0u);
        if (c.pageOffset) loaded->xrefTable[3].offset = c.pageOffset;
        loaded->saveLinearized = 0;
        loaded->objectStreams = objectStreams;
        loaded->compactOnSave = compact;
        const ErrorCode code = RaisedBy(context, [&] { SaveToString(loaded); });
        if (c.reachable) {
          EXPECT_EQ(code, err::kCorruptedFile);
        } else {
          EXPECT_EQ(code, 0u);
        }
        DocFree(loaded);
      }
    }
  }
}

// Saving the same document twice, or saving what a save wrote, gives the
// same file apart from its identifier.
TEST_F(SaveTest, SavingTwiceGivesTheSameFile) {
  for (const test::RealFile& file : test::MakeRealFiles(scratch.path())) {
    SCOPED_TRACE(file.name);
    EngineDocument* loaded = DocOpenFile(context, file.path.c_str());
    // The flag is recorded before saving so the reopened copy can be given the same writer.
    const uint8_t linearized = loaded->saveLinearized;
    const std::string first = SaveToString(loaded);
    const std::string again = SaveToString(loaded);
    DocFree(loaded);
    EXPECT_EQ(WithoutFileId(first), WithoutFileId(again));
    EngineDocument* reopened = Open(first);
    // A file with object streams begins with a stream, which marks it for the
    // linearized writer; the second save keeps the writer of the first.
    DocSetLinearized(reopened, linearized);
    const std::string second = SaveToString(reopened);
    DocFree(reopened);
    EXPECT_EQ(WithoutFileId(first), WithoutFileId(second));
  }
}

// The viewer is started with the path as its one argument, after a save
// that succeeded only.
TEST_F(SaveTest, OpenAfterSaveStartsTheViewerWithThePath) {
  // A fake xdg-open placed first on PATH appends its argument count and first argument to the
  // marker file.
  const std::string bin = scratch.File("bin");
  mkdir(bin.c_str(), 0700);
  const std::string marker = scratch.File("opened.txt");
  test::WriteFixture(bin, "xdg-open",
                     "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + marker + "'\n");
  chmod((bin + "/xdg-open").c_str(), 0700);
  const std::string oldPath = std::getenv("PATH");
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

  EngineDocument* broken = Open(test::BuildPdf(test::OnePageDocument("0 0 m")));
  // This corrupt page offset makes the first save fail; the exact final match proves that the
  // failed save never started the viewer.
  broken->xrefTable[3].offset = 1;
  broken->saveLinearized = 0;
  DocSetOpenAfterSave(broken, 1);
  const std::string failed = scratch.File("failed.pdf");
  EXPECT_EQ(RaisedBy(context, [&] { DocSaveToFile(broken, failed.c_str()); }),
            err::kCorruptedFile);
  DocFree(broken);

  // A space, a semicolon and quotes in the name check that the path arrives as one unsplit
  // argument.
  const std::string path = scratch.File("a b; 'c'.pdf");
  DocSetOpenAfterSave(document, 1);
  DocSaveToFile(document, path.c_str());
  setenv("PATH", oldPath.c_str(), 1);
  std::string opened;
  // The viewer may finish after the save returns, so the marker is polled up to 500 times at 10 ms
  // intervals (about 5 s) until a full line appears.
  for (int i = 0; i < 500 && opened.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    opened = test::ReadFileBytes(marker);
  }
  EXPECT_EQ(opened, "1|" + path + "\n");
}

}  // namespace
}  // namespace tavex

namespace tavex {
namespace {

class SaveLockedTest : public test::EngineTest {
 protected:
  test::ScratchDir scratch;
};

// Until a password unlocks it, an encrypted document has no catalog; the
// save refuses instead of writing an empty file, and the table is kept.
TEST_F(SaveLockedTest, LockedDocumentIsNotWritten) {
  const std::string plain = test::WriteFixture(scratch.path(), "plain.pdf", test::SampleDocument());
  const std::string locked = scratch.File("locked.pdf");
  // Produces an AES-128 encrypted copy with user password u and owner password o.
  test::RunCommand("qpdf --encrypt u o 128 --use-aes=y -- '" + plain + "' '" + locked + "'");
  EngineDocument* document = DocOpenFile(context, locked.c_str());
  ASSERT_TRUE(document->encrypted);
  // The table size is recorded so the test can check that a refused save leaves it unchanged in
  // both object-stream modes.
  const uint32_t count = document->xrefCount;
  for (const uint8_t objectStreams : {0, 1}) {
    document->objectStreams = objectStreams;
    EXPECT_EQ(RaisedBy(context, [&] { SaveToString(document); }), err::kCorruptedFile);
    EXPECT_EQ(document->xrefCount, count);
  }
  DocFree(document);
}

}  // namespace
}  // namespace tavex
