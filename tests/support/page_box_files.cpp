#include "support/page_box_files.h"

#include <cstring>

#include "engine/core/base/error_codes.h"
#include "support/pdf_builder.h"

namespace tavex::test {
namespace {

struct Case {
  const char* top;
  const char* node;
  const char* page;
  std::vector<double> shown;
  ErrorCode refused = 0;
};

// Object 99 is a three-number array; 50 is a free row of the table and 200
// lies past its end.
const char* const kNothing[] = {"200 0 R", "50 0 R"};

std::string AsCopied(std::string entries) {
  for (const char* nothing : kNothing) {
    for (size_t at; (at = entries.find(nothing)) != std::string::npos;) {
      entries.replace(at, std::strlen(nothing), "null");
    }
  }
  return entries;
}

std::string File(const Case& test, bool copy) {
  auto entries = [&](const char* text) { return copy ? AsCopied(text) : std::string(text); };
  PdfBuild build;
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + entries(test.top) + " >>"},
      {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 " + entries(test.node) + " >>"},
      {4, "<< /Type /Page /Parent 3 0 R /Contents 5 0 R /Resources << /Font << /F1 6 0 R >> "
          ">> " + entries(test.page) + " >>"},
      {5, StreamBody("", "0 g 45 45 10 10 re f BT 3 Tr /F1 10 Tf 45 70 Td (" +
                             std::string(kPageText) + ") Tj ET")},
      {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {99, "[0 0 300]"},
  };
  return BuildPdf(build);
}

}  // namespace

std::vector<PageBoxFile> PageBoxFiles() {
  using V = std::vector<double>;
  const V letter{0, 0, 612, 792}, top{0, 0, 200, 300}, media{0, 0, 400, 500},
      crop{20, 30, 300, 400};
  const ErrorCode rectangle = err::kInvalidRectangle, notArray = err::kIllegalCosObject;
  const char* usableTop = "/MediaBox [0 0 200 300]";
  const char* mediaBox = "/MediaBox [0 0 400 500]";
  const char* cropBox = "/CropBox [20 30 300 400]";
  const std::vector<Case> cases = {
      // MediaBoxes: US Letter where the tree holds none, or only boxes
      // both readers pass over.
      {"", "", "", letter},
      {"", "", "/MediaBox null", letter},
      {"", "", "/MediaBox /Letter", letter},
      {"", "", "/MediaBox 99 0 R", letter},
      {"", "", "/MediaBox [0 0 612]", letter},
      {"", "", "/MediaBox [0 0 300 /x]", letter},
      {"", "", "/MediaBox [0 0 0 0]", letter},
      {"", "", "/MediaBox 200 0 R", letter},
      {"", "", "/MediaBox 50 0 R", letter},
      {"", "/MediaBox [0 0 0 0]", "", letter},
      {"", "/MediaBox [0 0 300 /x]", "/MediaBox [0 0 612]", letter},
      {"", "/MediaBox 50 0 R", "", letter},
      {"", "/MediaBox [0 0 300 400]", "", V{0, 0, 300, 400}},
      {usableTop, "", "", top},
      {usableTop, "", "/MediaBox null", top},
      {usableTop, "/MediaBox null", "", top},
      {usableTop, "", "/MediaBox [0 0 100 100]", V{0, 0, 100, 100}},
      {usableTop, "/MediaBox 200 0 R", "/MediaBox [0 0 100 100]", V{0, 0, 100, 100}},
      // MediaBoxes the readers read differently: one takes a box the other
      // passes over, or Poppler passes over a box for a farther node's
      // where MuPDF stops at it (a reference to no object included).
      {"", "", "/MediaBox [0 0 300 0]", V{}, rectangle},
      {"", "", "/MediaBox [/x 0 300 400]", V{}, rectangle},
      {"", "", "/MediaBox [0 0 300 400 500]", V{}, rectangle},
      {"", "/MediaBox [0 0 300 400]", "/MediaBox [0 0 0 0]", V{}, rectangle},
      {"", "/MediaBox [/x 0 300 400]", "", V{}, rectangle},
      {usableTop, "", "/MediaBox /Letter", V{}, notArray},
      {usableTop, "", "/MediaBox [0 0 612]", V{}, rectangle},
      {usableTop, "", "/MediaBox [0 0 0 0]", V{}, rectangle},
      {usableTop, "/MediaBox [0 0 0 0]", "", V{}, rectangle},
      {usableTop, "/MediaBox [0 0 300]", "", V{}, rectangle},
      {usableTop, "", "/MediaBox 200 0 R", V{}, rectangle},
      {usableTop, "", "/MediaBox 50 0 R", V{}, rectangle},
      {usableTop, "/MediaBox 200 0 R", "", V{}, rectangle},
      {usableTop, "/MediaBox 50 0 R", "", V{}, rectangle},
      // Boxes both readers show alike, as MuPDF stops at a reference to no
      // object, that a copy would show differently.
      {"", "/MediaBox [/x 0 300 400]", "/MediaBox 200 0 R", V{}, rectangle},
      {"/MediaBox [/x 0 300 400]", "/MediaBox 50 0 R", "", V{}, rectangle},
      // CropBoxes both take, within the MediaBox or over it; and those
      // both pass over, on the page or a node, for the MediaBox.
      {"", "", "/MediaBox [0 0 400 500] /CropBox [20 30 300 400]", crop},
      {"", "", "/MediaBox [0 0 400 500] /CropBox [300 400 20 30]", crop},
      {"", "", "/MediaBox [0 0 400 500] /CropBox [40 30 420 400]", V{40, 30, 400, 400}},
      {"", "", "/MediaBox [0 0 400 500] /CropBox [-100 -100 1000 1000]", media},
      {"", "", "/MediaBox [0 0 400 500] /CropBox [-100 30 1000 400]", V{0, 30, 400, 400}},
      {"", cropBox, mediaBox, crop},
      {"", cropBox, "/MediaBox [0 0 400 500] /CropBox null", crop},
      {"", cropBox, "/MediaBox [0 0 400 500] /CropBox [40 40 200 300]", V{40, 40, 200, 300}},
      {cropBox, "/CropBox null", mediaBox, crop},
      {"", "", "/MediaBox [0 0 400 500] /CropBox [0 0 300]", media},
      {"", "", "/MediaBox [0 0 400 500] /CropBox [0 0 300 /X]", media},
      {"", "", "/MediaBox [0 0 400 500] /CropBox 7", media},
      {"", "", "/MediaBox [0 0 400 500] /CropBox [0 0 0 0]", media},
      {"", "", "/MediaBox [0 0 400 500] /CropBox 200 0 R", media},
      {"", "/CropBox [0 0 300]", mediaBox, media},
      {"", "/CropBox [0 0 300 /X]", mediaBox, media},
      {"", "/CropBox 7", mediaBox, media},
      {"", "/CropBox [0 0 0 0]", mediaBox, media},
      {"", "/CropBox 50 0 R", mediaBox, media},
      // CropBoxes the readers read differently: one takes what the other
      // passes over, Poppler passes over the page's box for a node's where
      // MuPDF stops at it, a box wholly outside the MediaBox (Poppler keeps
      // a line at its edge, MuPDF a square of what is left), a box without
      // width, one wider than the MediaBox that does not cover it (Poppler
      // widens it to the MediaBox).
      {"", "", "/MediaBox [0 0 400 500] /CropBox [20 30 300 400 500]", V{}, rectangle},
      {"", "", "/MediaBox [0 0 400 500] /CropBox [/x 30 300 400]", V{}, rectangle},
      {"", "", "/MediaBox [0 0 400 500] /CropBox [500 600 700 800]", V{}, rectangle},
      {"", "", "/MediaBox [0 0 400 500] /CropBox [400 0 600 500]", V{}, rectangle},
      {"", "", "/MediaBox [0 0 400 500] /CropBox [20 30 20 400]", V{}, rectangle},
      {"", "", "/MediaBox [0 0 400 500] /CropBox [200 200 1000 1000]", V{}, rectangle},
      {"", "", "/MediaBox [0 0 400 500] /CropBox [40 30 500 400]", V{}, rectangle},
      {"", "/CropBox [20 30 300 400 500]", mediaBox, V{}, rectangle},
      {"", cropBox, "/MediaBox [0 0 400 500] /CropBox [0 0 0 0]", V{}, rectangle},
      {"", cropBox, "/MediaBox [0 0 400 500] /CropBox [0 0 300]", V{}, rectangle},
      {"", cropBox, "/MediaBox [0 0 400 500] /CropBox 7", V{}, notArray},
      {"", cropBox, "/MediaBox [0 0 400 500] /CropBox 200 0 R", V{}, rectangle},
      {"", cropBox, "/MediaBox [0 0 400 500] /CropBox 50 0 R", V{}, rectangle},
      {cropBox, "/CropBox [0 0 300]", mediaBox, V{}, rectangle},
      {cropBox, "/CropBox 200 0 R", mediaBox, V{}, rectangle},
      {cropBox, "/CropBox 50 0 R", mediaBox, V{}, rectangle},
      {"", "/CropBox [20 30 300 400 500]", "/MediaBox [0 0 400 500] /CropBox 200 0 R", V{},
       rectangle},
      {"/CropBox [20 30 300 400 500]", "/CropBox 50 0 R", mediaBox, V{}, rectangle},
  };
  std::vector<PageBoxFile> files;
  for (const Case& test : cases) {
    files.push_back({std::string(test.top) + " | " + test.node + " | " + test.page,
                     File(test, false), File(test, true), test.shown, test.refused});
  }
  return files;
}

}  // namespace tavex::test
