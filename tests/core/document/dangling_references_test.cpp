// References to objects a file does not hold name nothing, in the engine's
// view and in every file it writes, whatever objects are made meanwhile;
// a file whose trailer names no catalog is refused.
#include <string>

#include "engine/core/document/document.h"
#include "engine/core/save/save.h"
#include "support/dangling_files.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::RunCommand;

class DanglingReferencesTest : public test::EngineTest {
 protected:
  static std::string QpdfWarnings(const std::string& path) {
    return RunCommand("qpdf --check '" + path + "' 2>&1 | grep -i warning");
  }

  test::ScratchDir scratch;
};

TEST_F(DanglingReferencesTest, NameNothingInEveryCopy) {
  int index = 0;
  for (const test::DanglingFile& file : test::DanglingReferenceFiles()) {
    SCOPED_TRACE(file.name);
    const std::string stem = std::to_string(++index);
    const std::string path = test::WriteFixture(scratch.path(), stem + ".pdf", file.bytes);
    std::string nothing;
    for (size_t i = 0; i < file.voidAt.size(); ++i) nothing += "null\n";
    ASSERT_EQ(test::ValuesAt(path, file.voidAt), nothing);
    ASSERT_EQ(QpdfWarnings(path), "");
    for (const test::Writer& mode : test::kWriters) {
      SCOPED_TRACE(mode.name);
      // The document as it opened, then with new objects, as a stamp makes
      // them, before the second save adds its own: the first save has
      // renumbered what the second writes.
      std::string saved[2];
      EngineDocument* document = nullptr;
      EXPECT_EQ(RaisedBy(context,
                         [&] {
                           document = DocOpenFile(context, path.c_str());
                           DocSetLinearized(document, mode.linearized);
                           DocSetObjectStreams(document, mode.objectStreams);
                           saved[0] = test::SaveToString(document);
                           for (int i = 0; i < 4; ++i) CosNewDict(document, 1, 0);
                           saved[1] = test::SaveToString(document);
                         }),
                0u);
      DocFree(document);
      for (int i = 0; i < 2; ++i) {
        const std::string copy =
            scratch.File(stem + " " + mode.name + " " + std::to_string(i) + ".pdf");
        test::WriteFileBytes(copy, saved[i]);
        EXPECT_EQ(QpdfWarnings(copy), "") << "save " << i + 1;
        EXPECT_EQ(test::ValuesAt(copy, file.voidAt), nothing) << "save " << i + 1;
        EXPECT_EQ(test::CompareGraphs(path, copy), "") << "save " << i + 1;
      }
    }
  }
}

TEST_F(DanglingReferencesTest, AFileWithoutACatalogIsRefused) {
  for (const test::DanglingFile& file : test::MissingCatalogFiles()) {
    SCOPED_TRACE(file.name);
    EngineDocument* document = nullptr;
    EXPECT_EQ(RaisedBy(context,
                       [&] {
                         document = DocOpenMemory(context, file.bytes.data(),
                                                  static_cast<uint32_t>(file.bytes.size()));
                       }),
              err::kCorruptedTrailer);
    DocFree(document);
  }
}

}  // namespace
}  // namespace tavex
