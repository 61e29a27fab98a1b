// Files saved incrementally: whatever object is reached first, every
// object comes from the place the newest revision's table gives it, in the
// engine's view and in every file it writes, as qpdf, pypdf and pdftotext
// read them.
#include <regex>
#include <string>
#include <vector>

#include "engine/core/document/document.h"
#include "engine/core/objects/xref.h"
#include "engine/core/save/save.h"
#include "support/engine_fixture.h"
#include "support/object_dump.h"
#include "support/pdf_builder.h"
#include "support/revision_files.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::RunCommand;

class XrefLoadTest : public test::EngineTest {
 protected:
  // Opens the file and loads the objects through which its old object
  // stream is to be reached first.
  EngineDocument* OpenReaching(const test::RevisionFile& file, const std::string& path) {
    EngineDocument* document = nullptr;
    const ErrorCode code = RaisedBy(context, [&] {
      document = DocOpenFile(context, path.c_str());
      for (int number : file.firstReached) CosLoadIndirect(document, static_cast<uint32_t>(number));
    });
    EXPECT_EQ(code, 0u) << std::hex << code;
    return code == 0 ? document : nullptr;
  }

  // qpdf's warnings about the file, one per line.
  static std::string QpdfWarnings(const std::string& path) {
    return RunCommand("qpdf --check '" + path + "' 2>&1 | grep WARNING");
  }

  test::ScratchDir scratch;
};

TEST_F(XrefLoadTest, TheNewestRevisionWinsWhateverIsReachedFirst) {
  // Every file made and written, with what readers must show of it.
  struct Probed {
    std::string label;
    std::string path;
    std::string newest;
  };
  std::vector<Probed> probed;
  int index = 0;
  for (const test::RevisionFile& file : test::RevisionFiles()) {
    SCOPED_TRACE(file.name);
    const std::string stem = scratch.File(std::to_string(++index));
    const std::string path = test::WriteFixture(scratch.path(), std::to_string(index) + ".pdf",
                                                file.bytes);
    // qpdf reads the made file and warns at most about members of old
    // object streams that a newer revision deleted or gave a new
    // generation.
    static const std::regex expected("WARNING: [^\n]*: object \\d+/0 has unexpected xref entry type\n");
    EXPECT_EQ(std::regex_replace(QpdfWarnings(path), expected, ""), "");
    if (file.pypdfReadsSource) probed.push_back({file.name, path, file.newest});

    EngineDocument* document = OpenReaching(file, path);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(test::CompareWithQpdf(document, path), "");
    DocFree(document);

    for (const test::Writer& mode : test::kWriters) {
      SCOPED_TRACE(mode.name);
      document = OpenReaching(file, path);
      ASSERT_NE(document, nullptr);
      std::string saved;
      EXPECT_EQ(RaisedBy(context, [&] {
                  DocSetLinearized(document, mode.linearized);
                  DocSetObjectStreams(document, mode.objectStreams);
                  saved = test::SaveToString(document);
                }),
                0u);
      DocFree(document);
      const std::string copy = stem + " " + mode.name + ".pdf";
      test::WriteFileBytes(copy, saved);
      EXPECT_EQ(QpdfWarnings(copy), "");
      EXPECT_EQ(test::CompareGraphs(path, copy), "");
      probed.push_back({file.name + std::string(", saved ") + mode.name, copy, file.newest});
    }
  }

  std::vector<std::string> paths;
  for (const Probed& file : probed) paths.push_back(file.path);
  const std::vector<std::string> probes = test::RevisionProbe(paths);
  for (size_t i = 0; i < probed.size(); ++i) {
    EXPECT_EQ(probes[i], probed[i].newest) << probed[i].label;
  }
}

}  // namespace
}  // namespace tavex
