/*
 * Builds small test files whose pages share an indirect Annots array, using PdfBuild and BuildPdf,
 * and runs page_annots.py to list each page's annotations. PagesWithAnnots lays out the pages and
 * the page tree. The public builders then add the shared arrays and the annotations those arrays
 * point to.
 */
#include "support/shared_annots.h"

#include <vector>

#include "support/pdf_builder.h"

namespace tavex::test {
namespace {

// Page n (from 0) is object 20 + 2n, its content 21 + 2n; both 200 points.
PdfBuild PagesWithAnnots(const std::vector<std::string>& annots, const std::string& catalogExtra) {
  PdfBuild build;
  std::string kids;
  for (size_t n = 0; n < annots.size(); ++n) {
    // Pages take even numbers from 20 and their contents the odd number after, so three pages use
    // 20..25 and never collide with the arrays and annotations at 10..15.
    const int page = 20 + 2 * static_cast<int>(n);
    build.objects.push_back({page, "<< /Type /Page /Parent 2 0 R /Contents " +
                                       std::to_string(page + 1) + " 0 R /Annots " + annots[n] +
                                       " >>"});
    build.objects.push_back({page + 1, StreamBody("", "0 0 1 rg 20 20 40 40 re f")});
    kids += std::to_string(page) + " 0 R ";
  }
  build.objects.push_back({1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + ">>"});
  // The MediaBox is set on the page tree node and is inherited by every page; Count equals the
  // number of Annots values given.
  build.objects.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                  std::to_string(annots.size()) + " /MediaBox [0 0 200 200] >>"});
  return build;
}

std::string Note(const std::string& name) {
  return "<< /Type /Annot /Subtype /Text /Rect [150 150 170 170] /NM (" + name + ") >>";
}

}  // namespace

std::string PagesSharingAnnots(int pages) {
  // Every page gets the same reference, 10 0 R, so all pages name one array.
  PdfBuild build = PagesWithAnnots(std::vector<std::string>(pages, "10 0 R"), "");
  build.objects.push_back({10, "[11 0 R 12 0 R]"});
  build.objects.push_back({11, Note("a")});
  build.objects.push_back({12, Note("b")});
  return BuildPdf(build);
}

std::string PageSharingAnnotsWithAField() {
  PdfBuild build = PagesWithAnnots({"10 0 R", "13 0 R"}, "/AcroForm << /Fields [15 0 R] >> ");
  build.objects.push_back({10, "[11 0 R 12 0 R]"});
  // Widget 11 spans x 100..120 and widget 12 spans x 130..150. Both name page 20 as P and field 15
  // as Parent, and their names become w1 and w2.
  for (int widget : {11, 12}) {
    const int left = widget == 11 ? 100 : 130;
    build.objects.push_back(
        {widget, "<< /Type /Annot /Subtype /Widget /Parent 15 0 R /P 20 0 R /Rect [" +
                     std::to_string(left) + " 150 " + std::to_string(left + 20) +
                     " 170] /F 4 /NM (w" + std::to_string(widget - 10) + ") >>"});
  }
  build.objects.push_back({13, "[14 0 R]"});
  build.objects.push_back({14, Note("c")});
  // The field's Kids is object 10, the same array that page 20 uses as its Annots, while page 22's
  // array 13 is named by nothing else.
  build.objects.push_back({15, "<< /FT /Tx /T (g) /Kids 10 0 R >>"});
  return BuildPdf(build);
}

std::string PageAnnotations(const std::string& path, const std::string& password) {
  // The 2>&1 folds the script's error output into the returned text.
  return RunCommand(std::string("/usr/bin/python3 ") + VANTREL_SOURCE_DIR +
                    "/tests/support/page_annots.py '" + path + "' '" + password + "' 2>&1");
}

}  // namespace tavex::test
