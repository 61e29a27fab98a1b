#include "support/revision_files.h"

#include "support/pdf_builder.h"

namespace tavex::test {
namespace {

std::string TextField(const std::string& name, const std::string& value, int y) {
  return "<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + name + ") /V (" + value +
         ") /Rect [20 " + std::to_string(y) + " 140 " + std::to_string(y + 20) + "] /P 3 0 R >>";
}

std::string PushButton(const std::string& name, int y) {
  return "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (" + name + ") /Rect [160 " +
         std::to_string(y) + " 280 " + std::to_string(y + 20) + "] /P 3 0 R >>";
}

std::string Page(const std::string& contents, const std::string& annotations) {
  return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 5 0 R"
         " >> >> /Contents " + contents + " /Annots [" + annotations + "] >>";
}

std::string Content(const std::string& text) {
  return StreamBody("", "BT /F1 12 Tf 20 270 Td (" + text + ") Tj ET");
}

std::string Info(const std::string& title) { return "<< /Title (" + title + ") >>"; }

std::string Form(const std::string& fields) { return "<< /Fields [" + fields + "] >>"; }

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R >>";
const std::string kNewCatalog = "<< /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R /Lang (en) >>";
const std::string kPages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
const std::string kAllFields = "7 0 R 8 0 R 10 0 R 11 0 R";

// The first revision's objects that an object stream may hold.
std::vector<PdfObject> FirstMembers() {
  return {{1, kCatalog},
          {2, kPages},
          {3, Page("4 0 R", "7 0 R 8 0 R")},
          {5, kFont},
          {6, Info("Revision one")},
          {7, TextField("name", "old name", 200)},
          {8, TextField("city", "old city", 170)},
          {9, Form("7 0 R 8 0 R")},
          {12, "<< /Note (first revision) >>"}};
}

// The first revision with its objects in object stream 20 and a
// cross-reference stream (number 21).
std::string FirstRevision() {
  PdfBuild build;
  build.objects = {{4, Content("Revision one")}};
  build.trailerExtra = "/Info 6 0 R";
  return BuildXrefStreamPdf(build, {{20, FirstMembers()}});
}

// An update whose trailer keeps the Info dictionary.
PdfRevision Update() {
  PdfRevision revision;
  revision.trailerExtra = "/Info 6 0 R";
  return revision;
}

std::string Expected(const std::string& title, const std::vector<std::string>& fields,
                     const std::string& annotations, const std::string& text) {
  std::string out = "title: " + title + "\n";
  for (const std::string& field : fields) out += "field: " + field + "\n";
  return out + "annotations: " + annotations + "\ntext: " + text + "\n";
}

const std::vector<std::string> kOldFields = {"city = old city", "name = old name"};
const std::vector<std::string> kFilledFields = {"city = old city", "name = new name"};
const std::vector<std::string> kFourFields = {"cancel = ", "city = old city", "name = new name",
                                              "ok = "};

// Two pages; the second with its content, 23, and its notes, 24 to 30, the
// last objects of the table; a link on the first leads to the second.
// Object 13, plain, holds the length of the cross-reference stream (31),
// which names it when lengthByReference.
std::string TwoPageRevision(bool lengthByReference) {
  std::string notes;
  std::vector<PdfObject> members = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 22 0 R] /Count 2 >>"},
      {3, Page("4 0 R", "7 0 R")},
      {5, kFont},
      {6, Info("Two pages")},
      {7, "<< /Type /Annot /Subtype /Link /Rect [20 20 80 40] /Dest [22 0 R /Fit] >>"}};
  for (int number = 24; number <= 30; ++number) {
    members.push_back({number, "<< /Type /Annot /Subtype /Text /Rect [20 20 40 40] /Contents (" +
                                   std::to_string(number) + ") >>"});
    notes += std::to_string(number) + " 0 R ";
  }
  members.push_back({22, Page("23 0 R", notes)});
  PdfBuild build;
  // Ten digits, the width of any length, so the file keeps its offsets
  // when the real length takes their place.
  const std::string placeholder = "0000000000";
  build.objects = {{4, Content("Page one")}, {13, placeholder}, {23, Content("Page two")}};
  build.trailerExtra = "/Info 6 0 R";
  std::string file = BuildXrefStreamPdf(build, {{20, members}});
  if (!lengthByReference) return file;
  const size_t lengthAt = file.rfind("/Length ");
  const size_t lengthEnd = file.find(" >>", lengthAt);
  const std::string length = file.substr(lengthAt + 8, lengthEnd - lengthAt - 8);
  file.replace(lengthAt, lengthEnd - lengthAt, "/Length 13 0 R");
  file.replace(file.find(placeholder), placeholder.size(),
               std::string(placeholder.size() - length.size(), '0') + length);
  return file;
}

}  // namespace

std::vector<RevisionFile> RevisionFiles() {
  std::vector<RevisionFile> files;
  const std::string first = FirstRevision();
  // A filled field, the Info and the form with two new buttons move into a
  // new object stream; the catalog, still in stream 20, is reached first.
  {
    PdfRevision second = Update();
    second.groups = {{30,
                      {{7, TextField("name", "new name", 200)},
                       {9, Form(kAllFields)},
                       {10, PushButton("ok", 200)},
                       {11, PushButton("cancel", 170)},
                       {6, Info("Revision two")}}}};
    files.push_back({"moved into a newer object stream", AppendRevision(first, second), {1},
                     Expected("Revision two", kFourFields, "/Widget /Widget", "Revision one")});
  }
  {
    PdfRevision second = Update();
    second.objects = {{7, TextField("name", "new name", 200)}, {6, Info("Revision two")}};
    files.push_back({"moved to a plain object", AppendRevision(first, second), {1},
                     Expected("Revision two", kFilledFields, "/Widget /Widget", "Revision one")});
  }
  // A field and an object nothing refers to are deleted.
  {
    PdfRevision second = Update();
    second.freed = {{8, 1}, {12, 1}};
    second.groups = {{30, {{3, Page("4 0 R", "7 0 R")}, {9, Form("7 0 R")}}}};
    files.push_back({"deleted", AppendRevision(first, second), {1},
                     Expected("Revision one", {"name = old name"}, "/Widget", "Revision one")});
  }
  // The second revision deletes the field, the third brings its number
  // back with generation 1 as a plain object.
  {
    PdfRevision second = Update();
    second.freed = {{7, 1}};
    second.groups = {{30, {{3, Page("4 0 R", "8 0 R")}, {9, Form("8 0 R")}}}};
    PdfRevision third = Update();
    third.objects = {{7, TextField("name", "new name", 200), 1}};
    third.groups = {{40, {{3, Page("4 0 R", "7 1 R 8 0 R")}, {9, Form("7 1 R 8 0 R")}}}};
    files.push_back({"a new generation", AppendRevision(AppendRevision(first, second), third), {1},
                     Expected("Revision one", kFilledFields, "/Widget /Widget", "Revision one")});
  }
  // The Info dictionary, still in stream 20, is reached before the page
  // and the field, which moved into stream 31.
  {
    PdfRevision second = Update();
    second.objects = {{13, Content("Revision two")}};
    second.groups = {{30, {{1, kNewCatalog}}},
                     {31, {{3, Page("13 0 R", "7 0 R 8 0 R")},
                           {7, TextField("name", "new name", 200)}}}};
    files.push_back({"reached through the Info dictionary", AppendRevision(first, second), {6},
                     Expected("Revision one", kFilledFields, "/Widget /Widget", "Revision two")});
  }
  // The font, still in stream 20, is reached before the form.
  {
    PdfRevision second = Update();
    second.objects = {{13, Content("Revision two")}};
    second.groups = {{30,
                      {{1, kNewCatalog},
                       {2, kPages},
                       {3, Page("13 0 R", kAllFields)},
                       {6, Info("Revision two")}}},
                     {31,
                      {{7, TextField("name", "new name", 200)},
                       {9, Form(kAllFields)},
                       {10, PushButton("ok", 200)},
                       {11, PushButton("cancel", 170)}}}};
    files.push_back({"reached through a font", AppendRevision(first, second), {5},
                     Expected("Revision two", kFourFields, "/Widget /Widget /Widget /Widget",
                              "Revision two")});
  }
  // The page, still in stream 20, is reached before the form.
  {
    PdfRevision second = Update();
    second.groups = {{30, {{1, kNewCatalog}, {6, Info("Revision two")}}},
                     {31,
                      {{7, TextField("name", "new name", 200)},
                       {9, Form(kAllFields)},
                       {10, PushButton("ok", 200)},
                       {11, PushButton("cancel", 170)}}}};
    files.push_back({"reached through a page", AppendRevision(first, second), {3},
                     Expected("Revision two", kFourFields, "/Widget /Widget", "Revision one")});
  }
  // Moved twice: stream 30 of the second revision, still holding the
  // city, is reached after stream 20 and before stream 40.
  {
    PdfRevision second = Update();
    second.groups = {{30,
                      {{7, TextField("name", "second name", 200)},
                       {8, TextField("city", "new city", 170)}}}};
    PdfRevision third = Update();
    third.groups = {{40, {{7, TextField("name", "third name", 200)}}}};
    files.push_back({"moved twice", AppendRevision(AppendRevision(first, second), third), {1, 8},
                     Expected("Revision one", {"city = new city", "name = third name"},
                              "/Widget /Widget", "Revision one")});
  }
  // A note and its popup added later; the note takes the number of the
  // first revision's cross-reference stream, 21, with generation 1.
  {
    PdfRevision second = Update();
    second.objects = {{21,
                       "<< /Type /Annot /Subtype /Text /Rect [200 250 220 270] /Contents (added)"
                       " /Popup 22 0 R /P 3 0 R >>",
                       1},
                      {22, "<< /Type /Annot /Subtype /Popup /Rect [200 150 290 250] /Parent 21 1 R >>"}};
    second.groups = {{30, {{3, Page("4 0 R", "7 0 R 8 0 R 21 1 R 22 0 R")}}}};
    files.push_back({"a note on an old cross-reference stream's number",
                     AppendRevision(first, second), {1},
                     Expected("Revision one", kOldFields, "/Popup /Text /Widget /Widget",
                              "Revision one")});
  }
  // Hybrid: a classic first revision; the second moves its objects into
  // stream 20, the third fills the form, adds buttons, a note and its popup
  // (the note on the number of the second revision's XRefStm stream, 21)
  // and deletes object 12.
  {
    PdfBuild build;
    build.objects = FirstMembers();
    build.objects.push_back({4, Content("Revision one")});
    build.trailerExtra = "/Info 6 0 R";
    PdfRevision second = Update();
    second.table = true;
    second.groups = {{20, FirstMembers()}};
    PdfRevision third = Update();
    third.table = true;
    third.freed = {{12, 1}};
    third.objects = {{21,
                      "<< /Type /Annot /Subtype /Text /Rect [200 250 220 270] /Contents (added)"
                      " /Popup 22 0 R /P 3 0 R >>",
                      1},
                     {22, "<< /Type /Annot /Subtype /Popup /Rect [200 150 290 250] /Parent 21 1 R >>"}};
    third.groups = {{30,
                     {{3, Page("4 0 R", "7 0 R 8 0 R 21 1 R 22 0 R")},
                      {7, TextField("name", "new name", 200)},
                      {9, Form(kAllFields)},
                      {10, PushButton("ok", 200)},
                      {11, PushButton("cancel", 170)},
                      {6, Info("Revision two")}}}};
    files.push_back({"hybrid", AppendRevision(AppendRevision(BuildPdf(build), second), third), {1},
                     Expected("Revision two", kFourFields, "/Popup /Text /Widget /Widget",
                              "Revision one")});
  }
  // The second page and everything of its own, the last objects of the
  // table, are deleted; the link still leads there, which readers take for
  // nowhere. The length of the first revision's cross-reference stream
  // moves into an object stream: read while the sections are, it must not
  // bring back what the newer section deleted.
  for (bool lengthByReference : {false, true}) {
    const std::string first = TwoPageRevision(lengthByReference);
    const size_t lengthAt = first.find("13 0 obj\n") + 9;
    PdfRevision second = Update();
    second.objects = {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}};
    second.groups = {{14, {{13, first.substr(lengthAt, first.find('\n', lengthAt) - lengthAt)}}}};
    for (int number = 22; number <= 30; ++number) second.freed.push_back({number, 1});
    files.push_back({lengthByReference ? "deleted last objects, the old table's length by reference"
                                       : "deleted last objects",
                     AppendRevision(first, second), {},
                     Expected("Two pages", {}, "/Link", "Page one"), !lengthByReference});
  }
  return files;
}

std::vector<std::string> RevisionProbe(const std::vector<std::string>& paths) {
  std::string command = std::string("/usr/bin/python3 ") + VANTREL_SOURCE_DIR +
                        "/tests/support/revision_probe.py";
  for (const std::string& path : paths) command += " '" + path + "'";
  const std::string output = RunCommand(command + " 2>&1");
  // Each file's lines follow a line "file:".
  const std::string marker = "file:\n";
  std::vector<std::string> probes;
  size_t at = output.compare(0, marker.size(), marker) == 0 ? marker.size() : 0;
  for (;;) {
    const size_t next = output.find(marker, at);
    probes.push_back(output.substr(at, next == std::string::npos ? next : next - at));
    if (next == std::string::npos) break;
    at = next + marker.size();
  }
  probes.resize(paths.size());
  return probes;
}

}  // namespace tavex::test
