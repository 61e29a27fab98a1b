// Values past the engine's everyday limits, integers past 32 bits and
// names past 127 bytes, come back unchanged from every writer: qpdf reads
// the same objects from the saved copy as from the source.
#include <string>

#include "engine/core/document/document.h"
#include "engine/core/document/page_list.h"
#include "engine/core/save/save.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::RunCommand;

const std::string kLongName = "ABCDEF+" + std::string(153, 'L');  // 160 bytes

test::PdfBuild LargeValuesDocument() {
  test::PdfBuild build;
  build.objects = {
      {1,
       "<< /Type /Catalog /Pages 2 0 R /Big 9999999999 /Negative -9999999999"
       " /Edges [2147483647 2147483648 -2147483648 -2147483649 4294967296]"
       " /Far 1152921504606846976 /Extra 6 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R"
       " /Resources << /Font << /" + kLongName + " 5 0 R >> >> >>"},
      {4, test::StreamBody("", "BT /" + kLongName + " 24 Tf 20 100 Td (Long names) Tj ET")},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {8, "<< /Producer (Large values) >>"},
  };
  build.trailerExtra = "/Info 8 0 R";
  return build;
}

class SaveLargeValuesTest : public test::DocumentTest {
 protected:
  test::ScratchDir scratch;
};

TEST_F(SaveLargeValuesTest, EveryWriterGivesThemBackUnchanged) {
  const test::PdfBuild build = LargeValuesDocument();
  test::PdfBuild inFile = build;
  inFile.objects.push_back({6, "<< /Count 9999999999 /Wide 8888888888 /" + kLongName + " /Value >>"});
  test::PdfBuild inStream = build;
  const struct {
    const char* name;
    std::string bytes;
  } sources[] = {
      {"classic", test::BuildPdf(inFile)},
      {"object stream",
       test::BuildXrefStreamPdf(inStream,
                                {{7, {{6, "<< /Count 9999999999 /Wide 8888888888 /" + kLongName + " /Value >>"}}}})},
  };
  const struct {
    const char* name;
    uint8_t linearize;
    uint8_t objectStreams;
  } writers[] = {{"classic", 0, 0}, {"object streams", 0, 1}, {"linearized", 1, 0}};
  for (const auto& source : sources) {
    const std::string sourcePath =
        test::WriteFixture(scratch.path(), "source.pdf", source.bytes);
    for (const auto& writer : writers) {
      SCOPED_TRACE(std::string(source.name) + " source, " + writer.name + " writer");
      EngineDocument* opened =
          DocOpenMemory(context, source.bytes.data(), static_cast<uint32_t>(source.bytes.size()));
      EXPECT_EQ(DocGetPageCount(opened), 1u);
      opened->saveLinearized = writer.linearize;
      DocSetObjectStreams(opened, writer.objectStreams);
      const std::string saved = test::SaveToString(opened);
      DocFree(opened);
      const std::string out = test::WriteFixture(scratch.path(), "saved.pdf", saved);
      int status = -1;
      const std::string check = RunCommand("qpdf --check '" + out + "' 2>&1", &status);
      EXPECT_EQ(status, 0) << check;
      EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
      EXPECT_EQ(test::CompareGraphs(sourcePath, out), "");
      const std::string catalog = RunCommand("qpdf --show-object=trailer '" + out +
                                             "' | grep -o '/Root [0-9]*' | cut -d' ' -f2");
      const std::string shown =
          RunCommand("qpdf --show-object=" + catalog.substr(0, catalog.size() - 1) + " '" + out + "'");
      for (const char* text : {"/Big 9999999999", "/Negative -9999999999",
                               "2147483647 2147483648 -2147483648 -2147483649 4294967296",
                               "/Far 1152921504606846976"}) {
        EXPECT_NE(shown.find(text), std::string::npos) << text << " in " << shown;
      }
      EXPECT_NE(RunCommand("pdftotext '" + out + "' -").find("Long names"), std::string::npos);
    }
  }
}

// Integers a double cannot hold exactly are refused, never read as another
// number; a Length or a page count past 32 bits is read as the large
// number it is, not as a wrapped one.
TEST_F(SaveLargeValuesTest, NumbersPast32BitsAreReadSafely) {
  test::PdfBuild build = LargeValuesDocument();
  build.objects[0].body = "<< /Type /Catalog /Pages 2 0 R /Lost 9007199254740993 >>";
  const std::string refused = test::BuildPdf(build);
  EXPECT_EQ(test::RaisedBy(context,
                           [&] {
                             EngineDocument* opened = DocOpenMemory(
                                 context, refused.data(), static_cast<uint32_t>(refused.size()));
                             DocFree(opened);
                           }),
            0x1002au);

  // The page tree's own count past 32 bits (Poppler refuses that file, so
  // only qpdf checks the copy), and a Length past 32 bits.
  build = LargeValuesDocument();
  build.objects[1].body = "<< /Type /Pages /Kids [3 0 R] /Count 9999999999 >>";
  build.objects[3].body = "<< /Length 4294967301 >>\nstream\nBT /" + kLongName +
                          " 24 Tf 20 100 Td (Long names) Tj ET\nendstream";
  const std::string large = test::BuildPdf(build);
  EngineDocument* opened =
      DocOpenMemory(context, large.data(), static_cast<uint32_t>(large.size()));
  EXPECT_EQ(DocGetPageCount(opened), 1u);
  const std::string saved = test::SaveToString(opened);
  DocFree(opened);
  const std::string out = test::WriteFixture(scratch.path(), "saved.pdf", saved);
  EXPECT_EQ(RunCommand("qpdf --check '" + out + "' 2>&1 | grep -c WARNING"), "0\n");
  EXPECT_NE(RunCommand("qpdf --show-object=2 '" + out + "'").find("/Count 9999999999"),
            std::string::npos);
  const std::string content = RunCommand("qpdf --show-object=4 --filtered-stream-data '" + out + "'");
  EXPECT_NE(content.find("(Long names) Tj"), std::string::npos) << content;
}

}  // namespace
}  // namespace tavex
