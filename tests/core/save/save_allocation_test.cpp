// A refused allocation anywhere in a save, through every writer, plain and
// encrypted, fails the save with "Not Enough Memory" and leaks nothing.
#include <string>

#include "engine/core/save/save.h"
#include "engine/core/security/document_security.h"
#include "support/counting_allocator.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::RunCommand;

// The test refuses allocation 1, then 2, and so on, counting from the FailAllocation call, until a
// save needs no refused allocation. Every attempt before that one must fail with not-enough-memory
// and must leave no block allocated, so each allocation point in each writer gets a refusal.
TEST(SaveAllocationTest, EveryWriterLeavesNothingBehind) {
  test::ScratchDir scratch;
  const std::string plainPath =
      test::WriteFixture(scratch.path(), "plain.pdf", test::SampleDocument());
  const auto made = [&](const std::string& name, const std::string& options) {
    const std::string path = scratch.File(name);
    // Errors from qpdf are ignored here. If it fails, the file read back is empty, and the check
    // below stops the test.
    RunCommand("qpdf " + options + " -- '" + plainPath + "' '" + path + "' 2>&1");
    return test::ReadFileBytes(path);
  };
  const std::string plain = test::SampleDocument();
  // Nothing in it uses the name S, so the hint stream's /S entry makes the
  // first atom of that name during the save.
  const std::string withoutS = test::BuildPdf(test::OnePageDocument("0 0 1 rg 10 10 50 50 re f"));
  // Object streams in the source make the save decode them.
  const std::string objectStreams = made("objstm.pdf", "--object-streams=generate");
  const std::string aes = made("aes.pdf", "--encrypt u o 128 --use-aes=y");
  const std::string rc4 = made("rc4.pdf", "--allow-weak-crypto --encrypt u o 128 --use-aes=n");
  ASSERT_FALSE(objectStreams.empty() || aes.empty() || rc4.empty());

  enum Writer { kClassic, kObjectStreams, kLinearized };
  // The bytes field is a reference to the strings above, which live for the whole loop, so the
  // cases do not copy the documents.
  const struct {
    const char* name;
    const std::string& bytes;
    Writer writer;
    bool newSecurity;
  } cases[] = {
      {"classic", plain, kClassic, false},
      {"classic, kept AES", aes, kClassic, false},
      {"classic, new security", plain, kClassic, true},
      {"object streams from object streams", objectStreams, kObjectStreams, false},
      {"object streams, kept RC4", rc4, kObjectStreams, false},
      {"object streams, new security", plain, kObjectStreams, true},
      {"linearized", objectStreams, kLinearized, false},
      {"linearized, kept AES", aes, kLinearized, false},
      {"linearized, new security", plain, kLinearized, true},
      {"linearized, first name S in the hint stream", withoutS, kLinearized, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool succeeded = false;
    for (uint64_t failAt = 1; !succeeded; ++failAt) {
      // Each attempt gets a fresh counting context, so LiveBlocks counts only that attempt's
      // blocks.
      EngineContext* context = test::CreateCountingContext();
      EngineDocument* document =
          DocOpenMemory(context, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
      if (DocIsEncrypted(document)) {
        // The user password "u" comes from the qpdf encrypt commands that made these sources.
        ASSERT_EQ(DocCheckPassword(document, "u"), 1);
      }
      // Both flags false selects the classic writer. Each case turns on at most one of them.
      DocSetLinearized(document, c.writer == kLinearized);
      DocSetObjectStreams(document, c.writer == kObjectStreams);
      if (c.newSecurity) DocSetSecurity(document, -1, 1, "u", "o");
      uint8_t* bytes = nullptr;
      uint32_t size = 0;
      // Refusal is armed only around the save and reset to 0 right after, so the cleanup below
      // allocates and frees normally.
      test::FailAllocation(failAt);
      const ErrorCode code = RaisedBy(context, [&] { bytes = DocSaveToMemory(document, size); });
      test::FailAllocation(0);
      // Any other error code means the refused allocation turned into the wrong error.
      ASSERT_TRUE(code == 0 || code == err::kNotEnoughMemory) << failAt << ": " << std::hex << code;
      succeeded = code == 0;
      if (succeeded) {
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "%PDF-");
      }
      EngineFree(context, bytes);
      DocFree(document);
      DestroyEngineContext(context);
      // Checked after the context is destroyed, so a nonzero count is memory the failed save left
      // behind.
      ASSERT_EQ(test::LiveBlocks(), 0) << "allocation " << failAt;
    }
  }
}

}  // namespace
}  // namespace tavex
