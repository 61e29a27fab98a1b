/*
 * Checks pages and their content streams on a two-page file: out-of-range page and stream indices
 * raise EPDFException with "Out of bound.", asking twice for a page gives the same object, and
 * streams can be added, deleted and read back through paint boxes. The last test checks that
 * saving writes what open canvases drew into a file qpdf accepts, with the drawing compressed.
 * Each test starts from the file written and loaded in SetUp.
 */
#include "app/objects/pdf_page.h"

#include <gtest/gtest.h>

#include <string>

#include "app/objects/pdf_document.h"
#include "app/objects/pdf_exception.h"
#include "app/objects/pdf_library.h"
#include "app/objects/pdf_paint_box.h"
#include "app_test_support.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace vantrel {
namespace {

using tavex::test::PdfBuild;
using tavex::test::RunCommand;
using tavex::test::ScratchDir;

// Page 1 without content, page 2 with three streams "1 w", "2 w", "3 w".
std::string TwoPages() {
  PdfBuild build;
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>"},
      {3, "<< /Type /Page /Parent 2 0 R >>"},
      {4, "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 6 0 R 7 0 R] >>"},
      {5, tavex::test::StreamBody("", "1 w")},
      {6, tavex::test::StreamBody("", "2 w")},
      {7, tavex::test::StreamBody("", "3 w")},
  };
  return tavex::test::BuildPdf(build);
}

std::string OutOfBoundMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const EPDFException& error) {
    return error.what();
  }
  return "";
}

// Members are built in declaration order: path needs scratch, and document needs library, so that
// order must stay.
class PdfPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tavex::test::WriteFileBytes(path, TwoPages());
    document.LoadFromFile(path);
  }
  ScratchDir scratch;
  std::string path = scratch.File("pages.pdf");
  TPDFLibrary library;
  TPDFDocument document{library};
};

TEST_F(PdfPageTest, PagesAreCachedAndBounded) {
  // Valid indices are 0 and 1, so both 2 and -1 are refused.
  EXPECT_EQ(OutOfBoundMessage([&] { document.GetPage(2); }), "Out of bound.");
  EXPECT_EQ(OutOfBoundMessage([&] { document.GetPage(-1); }), "Out of bound.");
  EXPECT_EQ(document.GetPage(1), document.GetPage(1));
  EXPECT_EQ(document.GetPage(1)->Index(), 1);
}

TEST_F(PdfPageTest, ContentStreams) {
  TPDFPage& empty = *document.GetPage(0);
  EXPECT_EQ(empty.GetContentCount(), 0);
  EXPECT_EQ(OutOfBoundMessage([&] { empty.GetPaintBox(1); }), "Out of bound.");
  // Asking for stream 0 of a page with no content creates it, raising the count to 1; index 1
  // stays out of range.
  empty.GetPaintBox(0);
  EXPECT_EQ(empty.GetContentCount(), 1);
  EXPECT_EQ(OutOfBoundMessage([&] { empty.GetPaintBox(1); }), "Out of bound.");

  TPDFPage& three = *document.GetPage(1);
  EXPECT_EQ(three.GetContentCount(), 3);
  // Deleting stream 0 moves "2 w" to index 0.
  three.DeleteContent(0);
  EXPECT_EQ(three.GetContentCount(), 2);
  EXPECT_EQ(test::CanvasText(*three.GetPaintBox(0)).substr(0, 3), "2 w");
  // AddContent returns the new stream's index, 2 after the deletion left two streams.
  EXPECT_EQ(three.AddContent(), 2);
  EXPECT_EQ(three.GetContentCount(), 3);
  EXPECT_EQ(OutOfBoundMessage([&] { three.DeleteContent(3); }), "Out of bound.");
}

// A released paint box is not released again by its page or document
// (the sanitizer build sees a second close); saving closes the open
// canvases first, so what they drew is in the file, Flate-compressed.
TEST_F(PdfPageTest, PaintBoxesCloseOnceAndBeforeSaving) {
  TPDFPage& page = *document.GetPage(1);
  // The paint box is released by hand first; ClosePaintBoxes must then skip it.
  page.GetPaintBox(0)->Release();
  page.ClosePaintBoxes();
  page.AddContent();
  page.GetCanvas()->AppendLine("0.5 0 0 RG 5 w 0 0 m 200 200 l S");
  const std::string saved = scratch.File("saved.pdf");
  document.SaveToFile(saved);
  document.Close();
  int status = 0;
  RunCommand("qpdf --check '" + saved + "' >/dev/null", &status);
  EXPECT_EQ(status, 0);
  const std::string expanded =
      RunCommand("qpdf --qdf --object-streams=disable '" + saved + "' -");
  EXPECT_NE(expanded.find("0.5 0 0 RG 5 w 0 0 m 200 200 l S"), std::string::npos);
  const std::string raw = tavex::test::ReadFileBytes(saved);
  // The same text absent from the raw file shows the stream was compressed.
  EXPECT_EQ(raw.find("200 200 l S"), std::string::npos) << "not compressed";
}

}  // namespace
}  // namespace vantrel
