#include <string>

#include "engine/core/document/document.h"
#include "support/engine_fixture.h"
#include "support/object_dump.h"
#include "support/real_files.h"

namespace tavex {
namespace {

using test::RaisedBy;

class RealFilesTest : public test::EngineTest {
 protected:
  test::ScratchDir scratch;
};

// Every object the engine loads equals what qpdf reads from the same file.
TEST_F(RealFilesTest, EveryObjectAgreesWithQpdf) {
  for (const test::RealFile& file : test::MakeRealFiles(scratch.path())) {
    SCOPED_TRACE(file.name);
    EngineDocument* document = nullptr;
    ASSERT_EQ(RaisedBy(context, [&] { document = DocOpenFile(context, file.path.c_str()); }), 0u);
    EXPECT_EQ(test::CompareWithQpdf(document, file.path), "");
    DocFree(document);
  }
}

TEST_F(RealFilesTest, TheNewestSectionWins) {
  const std::string path = scratch.File("incremental.pdf");
  test::WriteFileBytes(path, test::IncrementalDocument());
  EngineDocument* document = DocOpenFile(context, path.c_str());
  CosObject* title =
      CosDictGet(document->info, AtomFromString(context, "Title"));
  uint32_t length = 0;
  const uint8_t* bytes = CosGetString(title, length);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), "Updated");
  DocFree(document);
}

TEST_F(RealFilesTest, LinearizationIsReadFromTheFirstObject) {
  for (const test::RealFile& file : test::MakeRealFiles(scratch.path())) {
    EngineDocument* document = DocOpenFile(context, file.path.c_str());
    // Only a file whose first object is a linearization dictionary is saved
    // linearized; one that starts with a stream (Ghostscript, qpdf's object
    // streams) is not.
    const bool linearized = file.name.find("linearized") != std::string::npos;
    EXPECT_EQ(document->saveLinearized, linearized ? 1 : 0) << file.name;
    const bool streams = file.name.find("objstm") != std::string::npos ||
                         file.name == "hand-hybrid";
    EXPECT_EQ(document->objectStreams, streams ? 1 : 0) << file.name;
    DocFree(document);
  }
}

}  // namespace
}  // namespace tavex
