// Loaded forms: the field list from a field tree with nested, UTF-16 and
// mapped names, a radio group, a cycle and shared kids; filling and saving,
// checked with qpdf.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/document/document.h"
#include "engine/core/document/name_tree.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/save/save.h"
#include "engine/forms/loaded/loaded_forms.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

// Terminal fields are widgets on the page too, so qpdf lists them. With
// cycle set, the field "cy" has a kid whose Kids lead back to it and a kid
// listed twice.
std::string FormFile(bool cycle) {
  // Appended to a field dictionary, this makes it also a widget on page 3, so qpdf lists it as a
  // field.
  const std::string widget = " /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R ";
  test::PdfBuild build;
  // Ff 131072 is the combo-box bit and 49152 is radio (32768) plus NoToggleToOff (16384); object 8
  // has no FT, so its kid 10 carries the type. Object 22 has no T, so p.q skips it. Object 4 also
  // has an XFA entry.
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R 7 0 R "
                      "10 0 R 11 0 R 13 0 R 14 0 R 12 0 R 16 0 R 17 0 R 23 0 R") +
              (cycle ? " 20 0 R] >>" : "] >>")},
      {4, std::string("<< /Fields [5 0 R 8 0 R 9 0 R 12 0 R 16 0 R 17 0 R ") +
              (cycle ? "18 0 R " : "") + "21 0 R] /XFA (x) >>"},
      {5, "<< /T (a) /FT /Tx /Kids [6 0 R 7 0 R] >>"},
      {6, "<< /T (b) /Parent 5 0 R /V 24 0 R" + widget + ">>"},
      {7, "<< /T <FEFF00E9> /Parent 5 0 R" + widget + ">>"},
      {8, "<< /T <FEFF0061> /Ff 131072 /Kids [10 0 R] >>"},
      {9, "<< /T (r) /FT /Btn /Ff 49152 /V /Two /Kids [11 0 R 13 0 R 14 0 R] >>"},
      {10, "<< /T (c) /Parent 8 0 R /FT /Ch /Opt [(x) [(ey) (Why)] (z)] /V (z)" + widget + ">>"},
      {11, "<< /Parent 9 0 R" + widget + "/AS /Off /AP << /N << /One << >> /Off << >> >> >> >>"},
      {12, "<< /T (cb)" + widget + "/FT /Btn /AS /Off /V /Off /AP << /N << /Off << >> /On << >> >> >> >>"},
      {13, "<< /Parent 9 0 R" + widget + "/AS /Two /V /Two /AP << /N << /Two << >> /Off << >> >> >> >>"},
      {14, "<< /Parent 9 0 R" + widget + "/AS /Off /AP << /N << /Three << >> /Off << >> >> >> >>"},
      {16, "<< /T (lb)" + widget + "/FT /Ch /Opt [(a) (b)] /AP << /N << >> >> >>"},
      {17, "<< /T (pb)" + widget + "/FT /Btn /Ff 65536 >>"},
      {18, "<< /T (cy) /Kids [19 0 R 20 0 R 20 0 R] >>"},
      {19, "<< /T (k) /FT /Tx /Kids [18 0 R] >>"},
      {20, "<< /T (s)" + widget + "/FT /Tx /Parent 18 0 R >>"},
      {21, "<< /T (p) /Kids [22 0 R] >>"},
      {22, "<< /Parent 21 0 R /Kids [23 0 R] >>"},
      {23, "<< /T (q) /Parent 22 0 R" + widget + "/FT /Tx /TM <FEFF00410042> /DV (dflt) >>"},
      {24, "(hello)"},
  };
  return test::BuildPdf(build);
}

// Fixture whose SetUp opens the form with the cycle; tests that need the plain form reopen it with
// Open(false).
class LoadedFormsTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Open(true);
  }
  // Any open document is freed first. bytes stays a member, so a test can also write the same file
  // to disk.
  void Open(bool cycle) {
    if (document) DocFree(document);
    bytes = FormFile(cycle);
    document = DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  void TearDown() override {
    DocFree(document);
    EngineTest::TearDown();
  }
  // UTF-16 names come back as 16-bit units; each unit is cut to one char and prefixed with "u:",
  // which reads correctly only for units below 256, such as FEFF0061 for "a".
  std::string Name(uint32_t index) {
    uint8_t unicode = 0;
    uint32_t length = 0;
    const void* name = AcroFormGetFieldName(document, index, unicode, length);
    if (!unicode) return std::string(static_cast<const char*>(name), length);
    std::string text = "u:";
    for (uint32_t i = 0; i < length; ++i) text += static_cast<char>(static_cast<const uint16_t*>(name)[i]);
    return text;
  }
  // A null value pointer shows as "<null>", so missing values can be compared as strings.
  std::string Value(uint32_t index) {
    uint32_t length = 0;
    const char* text = AcroFormGetFieldValue(document, index, length);
    return text ? std::string(text, length) : "<null>";
  }
  std::string Option(uint32_t index, uint32_t option) {
    uint32_t length = 0;
    const char* text = AcroFormGetOption(document, index, option, length);
    return text ? std::string(text, length) : "<null>";
  }
  std::string Save(const test::ScratchDir& folder) {
    const std::string path = folder.File("filled.pdf");
    DocSaveToFile(document, path.c_str());
    return path;
  }
  std::string bytes;
  EngineDocument* document = nullptr;
};

// The list follows the Fields array depth first. Under cy, kid k leads back to cy and is not
// listed, and s, listed twice, appears once. a.b's value comes from the indirect object 24, and
// p.q's comes from DV because it has no V.
TEST_F(LoadedFormsTest, FieldsInTreeOrder) {
  const struct {
    const char* name;
    uint32_t type;
    uint32_t flags;
    const char* value;
    uint32_t options;
  } expected[] = {
      {"a.b", kFieldText, 0, "hello", 0},
      {"a.\xE9", kFieldText, 0, "<null>", 0},
      {"u:a.c", kFieldComboBox, 131072, "z", 3},
      {"r", kFieldRadioButton, 49152, "Two", 3},
      {"cb", kFieldCheckBox, 0, "Off", 0},
      {"lb", kFieldListBox, 0, "<null>", 2},
      {"pb", kFieldPushButton, 65536, "<null>", 0},
      {"cy.s", kFieldText, 0, "<null>", 0},
      {"p.q", kFieldText, 0, "dflt", 0},
  };
  ASSERT_EQ(AcroFormGetFieldCount(document), std::size(expected));
  for (uint32_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(Name(i), expected[i].name) << i;
    EXPECT_EQ(AcroFormGetFieldType(document, i), expected[i].type) << i;
    EXPECT_EQ(AcroFormGetFieldFlags(document, i), expected[i].flags) << i;
    EXPECT_EQ(Value(i), expected[i].value) << i;
    EXPECT_EQ(AcroFormGetOptionCount(document, i), expected[i].options) << i;
  }
  EXPECT_EQ(Option(2, 1), "ey");
  EXPECT_EQ(Option(3, 0), "One");
  EXPECT_EQ(Option(3, 1), "Two");
  EXPECT_EQ(Option(3, 3), "<null>");
  // Nine fields occupy indices 0 to 8, so index 9 raises kOutOfBound.
  EXPECT_EQ(test::RaisedBy(context, [&] { AcroFormGetFieldType(document, 9); }), err::kOutOfBound);

}

// qpdf lists the same fields with the same names (its names are UTF-8;
// the field whose name is not ASCII is left out).
TEST_F(LoadedFormsTest, QpdfNamesTheSameFields) {
  Open(false);
  test::ScratchDir folder;
  const std::string path = test::WriteFixture(folder.path(), "form.pdf", bytes);
  // qpdf gives one entry per widget, so the names are deduplicated, sorted and limited to ASCII.
  // That drops a.é here, and the loop below drops it on the engine side too.
  const std::string names = test::RunCommand(
      "qpdf --json --json-key=acroform '" + path +
      "' | python3 -c 'import json,sys; print(\" \".join(sorted(set(f[\"fullname\"] for f in "
      "json.load(sys.stdin)[\"acroform\"][\"fields\"] if f[\"fullname\"].isascii()))))'");
  std::vector<std::string> ours;
  for (uint32_t i = 0; i < AcroFormGetFieldCount(document); ++i) {
    uint8_t unicode = 0;
    uint32_t length = 0;
    const void* name = AcroFormGetFieldName(document, i, unicode, length);
    std::string text;
    // Narrowing each unit to a char is enough because only names that are then all ASCII are kept.
    for (uint32_t c = 0; c < length; ++c) {
      text += unicode ? static_cast<char>(static_cast<const uint16_t*>(name)[c])
                      : static_cast<const char*>(name)[c];
    }
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) ours.push_back(text);
  }
  std::sort(ours.begin(), ours.end());
  std::string joined;
  for (const std::string& name : ours) joined += (joined.empty() ? "" : " ") + name;
  // print adds the trailing newline.
  EXPECT_EQ(names, joined + "\n");
}

// The third argument lets an 8-bit query match a UTF-16 name. a.c (its parent's name is UTF-16)
// and the UTF-16 mapping name AB of p.q (index 8) are found only with it.
TEST_F(LoadedFormsTest, FindByNameThenByMappingName) {
  EXPECT_EQ(AcroFormFindField(document, "a.b", 0), 0u);
  EXPECT_EQ(AcroFormFindField(document, "a.c", 0), 0xFFFFFFFFu);
  EXPECT_EQ(AcroFormFindField(document, "a.c", 1), 2u);
  EXPECT_EQ(AcroFormFindField(document, "AB", 0), 0xFFFFFFFFu);
  EXPECT_EQ(AcroFormFindField(document, "AB", 1), 8u);
}

// Without the cycle the indices are a.b 0, r 3, cb 4, lb 5, pb 6. Setting cb to Yes reads back as
// On, the box's only on state. x is not one of lb's options.
TEST_F(LoadedFormsTest, FillingEditsTheFieldsAndTheSaveAddsTheScript) {
  Open(false);
  AcroFormSetFieldValue(document, 0, "filled");
  AcroFormSetFieldValue(document, 3, "Three");
  AcroFormSetFieldValue(document, 4, "Yes");
  AcroFormSetFieldValue(document, 5, "x");
  EXPECT_EQ(Value(0), "filled");
  EXPECT_EQ(Value(3), "Three");
  EXPECT_EQ(Value(4), "On");
  // A push button holds no value, so setting one raises kCannotPerformAcroFormOperation. Four
  // names no state of any radio widget, so it raises kCannotChangeAcroFormValue.
  EXPECT_EQ(test::RaisedBy(context, [&] { AcroFormSetFieldValue(document, 6, "v"); }),
            err::kCannotPerformAcroFormOperation);
  EXPECT_EQ(test::RaisedBy(context, [&] { AcroFormSetFieldValue(document, 3, "Four"); }),
            err::kCannotChangeAcroFormValue);

  test::ScratchDir folder;
  const std::string path = Save(folder);
  int status = 0;
  test::RunCommand("qpdf --check '" + path + "' >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0);
  const std::string report = test::RunCommand(
      "qpdf --json --json-key=acroform '" + path +
      "' | python3 -c 'import json,sys; print(\" \".join(f[\"fullname\"] + \"=\" + str(f[\"value\"]) "
      "for f in json.load(sys.stdin)[\"acroform\"][\"fields\"]))'");
  // qpdf prints text-string values with a u: prefix and name values with a slash.
  EXPECT_NE(report.find("a.b=u:filled"), std::string::npos) << report;
  EXPECT_NE(report.find("cb=/On"), std::string::npos) << report;
  EXPECT_NE(report.find("r=/Three"), std::string::npos) << report;
  EXPECT_NE(report.find("lb=u:x"), std::string::npos) << report;
  // The saved file no longer has the XFA entry. It carries a script named PDFAcroFormRedraw that
  // loops over the fields by name.
  const std::string text = test::RunCommand("qpdf --qdf --object-streams=disable '" + path + "' -");
  EXPECT_EQ(text.find("/XFA"), std::string::npos);
  EXPECT_NE(text.find("(PDFAcroFormRedraw)"), std::string::npos);
  EXPECT_NE(text.find("this.getNthFieldName(i)"), std::string::npos);
  // The document in memory carries the script once, under its name.
  CosObject* names = CosDictGet(DocGetRoot(document), WellKnownAtom(context, kNameNames));
  CosObject* javaScript = CosDictGet(names, WellKnownAtom(context, kNameJavaScript));
  // 17 is the length of "PDFAcroFormRedraw" (3+8+6).
  CosObject* action = NameTreeFind(document, javaScript,
                                   reinterpret_cast<const uint8_t*>("PDFAcroFormRedraw"), 17);
  EXPECT_NE(CosGetKind(action), kCosNull);
  // Eight fields, because the file opened without the cycle has no cy.s.
  EXPECT_EQ(AcroFormGetFieldCount(document), 8u);
}

TEST_F(LoadedFormsTest, ListBoxOptionsAndRadioOff) {
  // Setting x, which is not an option, appends it as option 2 and sets TI to 2. Setting b then
  // selects index 1, but TI keeps 2, as the checks below show.
  AcroFormSetFieldValue(document, 5, "x");
  AcroFormSetFieldValue(document, 5, "b");
  CosObject* list = AcroFormGetField(document, 5)->dictionary;
  CosObject* options = CosDictGet(list, WellKnownAtom(context, kNameOpt));
  EXPECT_EQ(CosArrayCount(options), 3u);
  EXPECT_EQ(CosGetInteger(CosArrayGet(CosDictGet(list, WellKnownAtom(context, kNameI)), 0)), 1);
  EXPECT_EQ(CosGetInteger(CosDictGet(list, WellKnownAtom(context, kNameTI))), 2);
  // Off turns every radio widget off and removes widget 13's own V of Two.
  AcroFormSetFieldValue(document, 3, "Off");
  EXPECT_EQ(Value(3), "Off");
  CosObject* kids = CosDictGet(AcroFormGetField(document, 3)->dictionary, WellKnownAtom(context, kNameKids));
  for (uint32_t i = 0; i < CosArrayCount(kids); ++i) {
    CosObject* kid = CosArrayGet(kids, i);
    EXPECT_EQ(CosGetName(CosDictGet(kid, WellKnownAtom(context, kNameAS))), WellKnownAtom(context, kNameOff));
    EXPECT_EQ(CosGetKind(CosDictGet(kid, WellKnownAtom(context, kNameV))), kCosNull);
  }
}

}  // namespace
}  // namespace tavex
