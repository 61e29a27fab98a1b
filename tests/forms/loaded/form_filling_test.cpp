// Filling forms of the shapes real producers write: a text field shown by
// two widgets, a check box with two widgets, nested names, a UTF-16 name,
// a list of [export display] pairs and a combo box with UTF-16 options.
// The filled file is read back by pypdf and by the engine after reopening,
// and checked with qpdf, as made here and as qpdf rewrites it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/base/well_known_names.h"
#include "engine/core/document/document.h"
#include "engine/core/save/save.h"
#include "engine/forms/loaded/loaded_forms.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "tests/forms/loaded/real_shapes_form.h"

namespace tavex {
namespace {

// What is set, as WinAnsi bytes; the same in UTF-8 as pypdf reads it.
struct Filling {
  const char* name;  // WinAnsi; found with allowUnicode set
  const char* value;
  const char* utf8;  // the name and value as pypdf gives them
};
const Filling kFillings[] = {
    {"shared", "\x80" "5 \x93q\x94", "shared=\u20ac5 \u201cq\u201d"},
    {"agree", "Yes", "agree=/Yes"},
    {"person.first", "Zo\xEB", "person.first=Zo\u00eb"},
    {"Gr\xF6\xDF" "e", "XL", "Gr\u00f6\u00dfe=XL"},
    {"colour", "g", "colour=g"},
    {"city", "M\xFCnchen", "city=M\u00fcnchen"},
};

class FormFillingTest : public test::EngineTest {
 protected:
  void TearDown() override {
    DocFree(document);
    EngineTest::TearDown();
  }
  void Open(const std::string& path) {
    DocFree(document);
    document = DocOpenFile(context, path.c_str());
  }
  uint32_t Find(const char* name) {
    const uint32_t index = AcroFormFindField(document, name, 1);
    EXPECT_NE(index, 0xFFFFFFFFu) << name;
    return index;
  }
  std::string Value(const char* name) {
    uint32_t length = 0;
    const char* text = AcroFormGetFieldValue(document, Find(name), length);
    return text ? std::string(text, length) : "<null>";
  }
  std::string Option(const char* name, uint32_t option) {
    uint32_t length = 0;
    const char* text = AcroFormGetOption(document, Find(name), option, length);
    return text ? std::string(text, length) : "<null>";
  }
  CosObject* Entry(CosObject* dict, WellKnownName key) {
    return CosDictGet(dict, WellKnownAtom(context, key));
  }
  CosObject* FieldDict(const char* name) { return AcroFormGetField(document, Find(name))->dictionary; }
  // The first index of the field's I, -1 without I.
  int32_t Selection(const char* name) {
    CosObject* selection = Entry(FieldDict(name), kNameI);
    return CosGetKind(selection) == kCosArray ? CosGetInteger(CosArrayGet(selection, 0)) : -1;
  }
  EngineDocument* document = nullptr;
  test::ScratchDir scratch;
};

// pypdf's fields of a file: NAME=VALUE lines, sorted; the I entries and
// NeedAppearances follow.
std::string PypdfFields(const std::string& path) {
  const std::string script =
      "import sys, pypdf\n"
      "r = pypdf.PdfReader(sys.argv[1])\n"
      "lines = sorted(n + '=' + str(f.get('/V')) for n, f in r.get_fields().items() if '/FT' in f)\n"
      "for n, f in sorted(r.get_fields().items()):\n"
      "    if '/I' in f.indirect_reference.get_object(): lines.append(n + ' I=' + str(list(f.indirect_reference.get_object()['/I'])))\n"
      "lines.append('NeedAppearances=' + str(r.trailer['/Root']['/AcroForm'].get('/NeedAppearances')))\n"
      "print('\\n'.join(lines))\n";
  test::WriteFileBytes(path + ".py", script);
  return test::RunCommand("/usr/bin/python3 '" + path + ".py' '" + path + "' 2>&1");
}

TEST_F(FormFillingTest, RealShapesFillAndReadBackEverywhere) {
  const std::string made = test::WriteFixture(scratch.path(), "made.pdf", test::BuildPdf(test::RealShapesForm()));
  const std::string rewritten = scratch.File("qpdf.pdf");
  test::RunCommand("qpdf --object-streams=generate '" + made + "' '" + rewritten + "'");
  for (const std::string& source : {made, rewritten}) {
    SCOPED_TRACE(source);
    Open(source);
    // Each field once: the widgets without names are not fields.
    ASSERT_EQ(AcroFormGetFieldCount(document), 6u);
    EXPECT_EQ(Value("shared"), "old");
    EXPECT_EQ(Value("agree"), "Off");
    EXPECT_EQ(Value("city"), "K\xF6ln");
    EXPECT_EQ(Option("city", 0), "M\xFCnchen");

    for (const Filling& filling : kFillings) {
      AcroFormSetFieldValue(document, Find(filling.name), filling.value);
    }
    // Every widget of a field shows the new value: the text field's widgets
    // lose their old look and carry no values of their own; both boxes are
    // on; the choices' I agree with V, the options unchanged.
    CosObject* shared = FieldDict("shared");
    CosObject* kids = Entry(shared, kNameKids);
    for (uint32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(CosGetKind(Entry(CosArrayGet(kids, i), kNameAP)), kCosNull);
      EXPECT_EQ(CosGetKind(Entry(CosArrayGet(kids, i), kNameV)), kCosNull);
    }
    CosObject* boxes = Entry(FieldDict("agree"), kNameKids);
    for (uint32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(CosGetName(Entry(CosArrayGet(boxes, i), kNameAS)), AtomFromString(context, "Yes"));
    }
    EXPECT_EQ(Selection("colour"), 1);
    EXPECT_EQ(Selection("city"), 0);
    EXPECT_EQ(CosArrayCount(Entry(FieldDict("city"), kNameOpt)), 2u);
    EXPECT_EQ(CosArrayCount(Entry(FieldDict("colour"), kNameOpt)), 3u);

    const std::string filled = source + ".filled.pdf";
    DocSaveToFile(document, filled.c_str());
    int status = 0;
    const std::string check = test::RunCommand("qpdf --check '" + filled + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    std::string expected;
    std::vector<std::string> lines;
    for (const Filling& filling : kFillings) lines.push_back(filling.utf8);
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) expected += line + "\n";
    expected += "city I=[0]\ncolour I=[1]\nNeedAppearances=True\n";
    EXPECT_EQ(PypdfFields(filled), expected);

    Open(filled);
    for (const Filling& filling : kFillings) {
      EXPECT_EQ(Value(filling.name), filling.name == std::string("agree") ? "Yes" : filling.value)
          << filling.name;
    }
  }
}

// Poppler draws the filled text fields from their values (the file asks
// for appearances), in both widgets of the shared field.
TEST_F(FormFillingTest, PopplerShowsTheNewValues) {
  Open(test::WriteFixture(scratch.path(), "made.pdf", test::BuildPdf(test::RealShapesForm())));
  for (const Filling& filling : kFillings) {
    AcroFormSetFieldValue(document, Find(filling.name), filling.value);
  }
  const std::string filled = scratch.File("filled.pdf");
  DocSaveToFile(document, filled.c_str());
  const std::string text = test::RunCommand("pdftotext -q '" + filled + "' - 2>/dev/null");
  size_t count = 0;
  for (size_t at = text.find("\u20ac5 \u201cq\u201d"); at != std::string::npos;
       at = text.find("\u20ac5 \u201cq\u201d", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2u) << text;
  EXPECT_NE(text.find("Zo\u00eb"), std::string::npos) << text;
  EXPECT_NE(text.find("M\u00fcnchen"), std::string::npos) << text;
  EXPECT_EQ(text.find("K\u00f6ln"), std::string::npos) << text;
}

// The other ways a value goes: a combo value that is no option drops I, a
// list value that is none becomes one (TI shows it), Off turns every
// widget of a box off, and a box that is on stays as it is when the value
// names no state.
TEST_F(FormFillingTest, ChoicesOutsideTheOptionsAndBoxesOff) {
  Open(test::WriteFixture(scratch.path(), "made.pdf", test::BuildPdf(test::RealShapesForm())));
  AcroFormSetFieldValue(document, Find("city"), "Bonn");
  EXPECT_EQ(Selection("city"), -1);
  EXPECT_EQ(CosArrayCount(Entry(FieldDict("city"), kNameOpt)), 2u);
  AcroFormSetFieldValue(document, Find("colour"), "Gr\xFCn");
  EXPECT_EQ(Selection("colour"), 3);
  EXPECT_EQ(CosGetInteger(Entry(FieldDict("colour"), kNameTI)), 3);
  EXPECT_EQ(Option("colour", 3), "Gr\xFCn");
  // An option appended is a text string like the others.
  uint32_t bytes = 0;
  const uint8_t* appended = CosGetString(CosArrayGet(Entry(FieldDict("colour"), kNameOpt), 3), bytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(appended), bytes), "Gr\xFCn");

  AcroFormSetFieldValue(document, Find("agree"), "Yes");
  AcroFormSetFieldValue(document, Find("agree"), "On");
  EXPECT_EQ(Value("agree"), "Yes");
  AcroFormSetFieldValue(document, Find("agree"), "Off");
  EXPECT_EQ(Value("agree"), "Off");
  CosObject* boxes = Entry(FieldDict("agree"), kNameKids);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(CosGetName(Entry(CosArrayGet(boxes, i), kNameAS)), WellKnownAtom(context, kNameOff));
  }
  EXPECT_EQ(CosGetName(Entry(FieldDict("agree"), kNameV)), WellKnownAtom(context, kNameOff));
}

// Names that are not UTF-16 are PDFDocEncoding like every text string: the
// euro sign (A0) reads as WinAnsi 80 in an 8-bit name, and L with stroke
// (95) as U+0141 under a UTF-16 name; a mapping name likewise.
TEST_F(FormFillingTest, EightBitNamesArePdfDocEncoding) {
  test::PdfBuild build;
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 7 0 R] >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
      {4, "<< /T <A0> /FT /Tx /V <8D718E> >>"},
      {5, "<< /T <FEFF0075> /Kids [6 0 R] >>"},
      {6, "<< /T <95> /Parent 5 0 R /FT /Tx >>"},
      {7, "<< /T (m) /TM <A035> /FT /Tx >>"},
  };
  Open(test::WriteFixture(scratch.path(), "names.pdf", test::BuildPdf(build)));
  uint8_t unicode = 1;
  uint32_t length = 0;
  const void* name = AcroFormGetFieldName(document, 0, unicode, length);
  EXPECT_EQ(unicode, 0);
  EXPECT_EQ(std::string(static_cast<const char*>(name), length), "\x80");
  EXPECT_EQ(Value("\x80"), "\x93q\x94");
  name = AcroFormGetFieldName(document, 1, unicode, length);
  ASSERT_EQ(unicode, 1);
  ASSERT_EQ(length, 3u);
  EXPECT_EQ(static_cast<const uint16_t*>(name)[2], 0x0141);
  EXPECT_EQ(AcroFormFindField(document, "\x80" "5", 0), 2u);
}

}  // namespace
}  // namespace tavex
