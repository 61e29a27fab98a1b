#include "support/dangling_files.h"

#include "support/pdf_builder.h"

namespace tavex::test {
namespace {

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

std::string Page(const std::string& extra) {
  return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R " + extra + " >>";
}

std::string PageResources(const std::string& extra) {
  return "/Resources << /Font << /F1 5 0 R " + extra + " >> >>";
}

// Objects 1 to 5: catalog, pages, the page, its content and its font.
std::vector<PdfObject> OnePage(const std::string& catalogExtra, const std::string& pageExtra) {
  return {{1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>"},
          {2, kPages},
          {3, Page(pageExtra)},
          {4, StreamBody("", "0 0 1 rg 10 10 30 30 re f BT /F1 12 Tf 20 150 Td (Page) Tj ET")},
          {5, kFont}};
}

std::string Classic(const std::vector<PdfObject>& objects, const std::string& trailerExtra = "",
                    int root = 1) {
  PdfBuild build;
  build.objects = objects;
  build.trailerExtra = trailerExtra;
  build.root = root;
  return BuildPdf(build);
}

const std::string kPageOne = "/Root /Pages /Kids 0 ";

}  // namespace

std::vector<DanglingFile> DanglingReferenceFiles() {
  std::vector<DanglingFile> files;
  files.push_back({"annotations past the table's end",
                   Classic(OnePage("", PageResources("") + " /Annots [6 0 R 7 0 R 8 0 R]")),
                   {kPageOne + "/Annots 0", kPageOne + "/Annots 1", kPageOne + "/Annots 2"}});
  files.push_back({"the page's resources",
                   Classic(OnePage("", "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> "
                                       "/Pattern 7 0 R >>")),
                   {kPageOne + "/Resources /Font /F2", kPageOne + "/Resources /Pattern"}});
  files.push_back({"a dictionary value far past the table's end",
                   Classic(OnePage("/Outlines 60 0 R", PageResources(""))), {"/Root /Outlines"}});
  files.push_back({"an array, with an Info dictionary",
                   Classic(OnePage("/OpenAction [6 0 R /Fit]", PageResources("")),
                           "/Info << /Title (Direct) >>"),
                   {"/Root /OpenAction 0"}});
  // The catalog sits in the object stream after the free row: once the
  // catalog is read, the object stream's row and the free one below it are
  // the last of the table. With an Info dictionary of its own the file
  // needs no new object until a writer makes its own.
  for (bool withInfo : {false, true}) {
    const int freeRow = withInfo ? 7 : 6;
    PdfBuild build;
    std::vector<PdfObject> objects =
        OnePage("", PageResources("") + " /Annots [" + std::to_string(freeRow) + " 0 R]");
    build.objects.assign(objects.begin() + 1, objects.end());
    if (withInfo) {
      build.objects.push_back({6, "<< /Title (Inside) >>"});
      build.trailerExtra = "/Info 6 0 R";
    }
    files.push_back({withInfo ? "a free row inside the table, with an Info dictionary"
                              : "a free row inside the table",
                     BuildXrefStreamPdf(build, {{freeRow + 1, {objects[0]}}}),
                     {kPageOne + "/Annots 0"}});
  }
  return files;
}

std::vector<DanglingFile> MissingCatalogFiles() {
  const std::vector<PdfObject> objects = OnePage("", PageResources(""));
  return {{"no catalog", Classic(objects, "", 6), {}},
          {"no catalog, with an Info dictionary", Classic(objects, "/Info << /Title (x) >>", 6),
           {}},
          {"a stream for a catalog", Classic(objects, "", 4), {}}};
}

std::string ValuesAt(const std::string& path, const std::vector<std::string>& places) {
  std::string command = std::string("/usr/bin/python3 ") + VANTREL_SOURCE_DIR +
                        "/tests/support/value_at.py '" + path + "'";
  for (const std::string& place : places) command += " '" + place + "'";
  return RunCommand(command + " 2>&1");
}

}  // namespace tavex::test
