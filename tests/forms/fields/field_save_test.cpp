// Created fields through a whole save: the file as qpdf, Poppler and
// pdffonts read it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/content/canvas/canvas.h"
#include "engine/content/fonts/document_fonts.h"
#include "engine/core/document/page_list.h"
#include "engine/core/objects/xref.h"
#include "engine/core/save/save.h"
#include "engine/forms/fields/field_widgets.h"
#include "engine/forms/fields/fields.h"
#include "support/counting_allocator.h"
#include "support/document_fixture.h"
#include "support/page_render.h"
#include "support/pdf_builder.h"
#include "support/shared_annots.h"

namespace tavex {
namespace {

constexpr char kSansPath[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// One field of every kind on a 300 x 300 page, each in its own band.
void AddEveryKind(EngineDocument* document) {
  const uint32_t sans = DocAddTrueTypeFontFile(document, kSansPath);
  const uint32_t button = FieldNewPushButton(document, 0, "button", Rect{10, 260, 110, 290});
  FieldSetText(document, button, "Press");
  FieldSetBorderStyle(document, button, ColorFromRgb(0, 0, 0.5), ColorFromGray(0.75), 1);
  const uint32_t edit = FieldNewEditBox(document, 0, "edit", Rect{10, 220, 210, 250});
  FieldSetText(document, edit, "Hello");
  FieldSetFont(document, edit, sans, 12, ColorFromRgb(0, 0, 1));
  FieldSetFlags(document, edit, kFieldOptionMultiline | kFieldOptionRequired);
  FieldSetAlignment(document, edit, 4);
  FieldNewCheckBox(document, 0, "check", Rect{10, 180, 30, 200}, 1);
  FieldNewCheckBox(document, 0, "unchecked", Rect{40, 180, 60, 200}, 0);
  FieldNewRadioButton(document, 0, "one", Rect{10, 150, 30, 170}, "radio", 0);
  FieldNewRadioButton(document, 0, "two", Rect{40, 150, 60, 170}, "radio", 1);
  const uint32_t list = FieldNewListBox(document, 0, "list", Rect{10, 80, 110, 140});
  for (const char* item : {"red", "green", "blue"}) FieldAddItem(document, list, item);
  FieldSetText(document, list, "green");
  const uint32_t combo = FieldNewComboBox(document, 0, "combo", Rect{130, 110, 230, 130});
  for (const char* item : {"small", "large"}) FieldAddItem(document, combo, item);
  FieldSetText(document, combo, "large");
  FieldSetFlags(document, combo, kFieldOptionEdit);
  FieldNewSignature(document, 0, "signature", Rect{10, 10, 210, 60});
}

class FieldSaveTest : public test::DocumentTest {
 protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    DocAppendPage(document, 300, 300);
    AddEveryKind(document);
    DocSetLinearized(document, 0);
    path = folder.File("form.pdf");
    DocSaveToFile(document, path.c_str());
  }
  test::ScratchDir folder;
  std::string path;
};

// The push button is a widget on its page outside the field tree; qpdf
// lists it from the page.
TEST_F(FieldSaveTest, QpdfChecksAndListsTheFields) {
  int status = 0;
  const std::string check = test::RunCommand("qpdf --check '" + path + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << check;
  const std::string report = test::RunCommand(
      "qpdf --json --json-key=acroform '" + path + "' 2>/dev/null | python3 -c 'import json,sys\n"
      "for f in json.load(sys.stdin)[\"acroform\"][\"fields\"]:\n"
      "  print(f[\"fullname\"], f[\"fieldtype\"], f[\"fieldflags\"], f[\"value\"], "
      "\",\".join(f[\"choices\"]))'");
  EXPECT_EQ(report,
            "button /Btn 65536 None \n"
            "edit /Tx 4096 u:Hello \n"
            "check /Btn 0 /Yes \n"
            "unchecked /Btn 0 /Off \n"
            "radio /Btn 49152 /two \n"
            "radio /Btn 49152 /two \n"
            "list /Ch 0 u:green red,green,blue\n"
            "combo /Ch 393216 u:large small,large\n"
            "signature /Sig 0 None \n");
}

// Every DA names a font that DR holds under that key, and the field's
// TrueType font is embedded although only a field shows it.
TEST_F(FieldSaveTest, DAFontsAreInDRAndEmbedded) {
  const std::string report = test::RunCommand(
      "qpdf --json=2 --json-key=qpdf '" + path +
      "' | python3 -c 'import json,sys\n"
      "objs = json.load(sys.stdin)[\"qpdf\"][1]\n"
      "def get(ref): return objs[\"obj:\" + ref][\"value\"] if str(ref).endswith(\" R\") else ref\n"
      "root = [o[\"value\"] for o in objs.values() if isinstance(o.get(\"value\"), dict) and "
      "o[\"value\"].get(\"/Type\") == \"/Catalog\"][0]\n"
      "fonts = get(get(get(root[\"/AcroForm\"])[\"/DR\"])[\"/Font\"])\n"
      "for o in objs.values():\n"
      "  v = o.get(\"value\")\n"
      "  if isinstance(v, dict) and \"/DA\" in v:\n"
      "    name = v[\"/DA\"][3:].split(\" \")[0]\n"
      "    print(v[\"/T\"][2:], get(get(fonts[\"/\" + name])[\"/BaseFont\"]))'");
  EXPECT_EQ(report,
            "edit /LiberationSans\n"
            "list /Helvetica\n"
            "combo /Helvetica\n");
  const std::string fonts = test::RunCommand("pdffonts '" + path + "'");
  EXPECT_NE(fonts.find("LiberationSans                       TrueType          WinAnsi          yes"),
            std::string::npos)
      << fonts;
}

// Poppler draws the appearances: the checked box shows its mark, the
// unchecked one only its frame.
TEST_F(FieldSaveTest, PopplerDrawsTheAppearances) {
  const test::GrayImage image = test::RenderPage(path, 1, 72);
  ASSERT_EQ(image.width, 300);
  auto darkPixels = [&](int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) count += image.At(x, y) < 128;
    }
    return count;
  };
  // Inside the frames (one point in from each edge); y counts from the top.
  const int checked = darkPixels(12, 102, 28, 118);
  const int unchecked = darkPixels(42, 102, 58, 118);
  EXPECT_GT(checked, 20);
  EXPECT_EQ(unchecked, 0);
  EXPECT_GT(darkPixels(10, 50, 210, 80), 10) << "edit box text";
}

// A second save writes nothing new for the fields already written; a field
// created after it is added by the next save.
TEST_F(FieldSaveTest, FieldsAreWrittenOnce) {
  CosObject* acroForm = CosDictGet(DocGetRoot(document), Name("AcroForm"));
  CosObject* fields = CosDictGet(acroForm, Name("Fields"));
  const uint32_t count = CosArrayCount(fields);
  DocSaveToFile(document, folder.File("again.pdf").c_str());
  EXPECT_EQ(CosArrayCount(fields), count);
  FieldNewEditBox(document, 0, "late", Rect{130, 60, 230, 80});
  DocSaveToFile(document, folder.File("later.pdf").c_str());
  EXPECT_EQ(CosArrayCount(fields), count + 1);
  int status = 0;
  test::RunCommand("qpdf --check '" + folder.File("later.pdf") + "' >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0);
}

// Widgets on a page whose Annots array another page or a field's Kids
// shares show on that page alone, and the array's other users keep what
// they had: the writers' widgets (the page's first copies the array, the
// last page left with it adds to it), and one FieldAddWidget puts under
// that very field, which goes once onto the page and once into the Kids.
class FieldSharedAnnotsTest : public test::EngineTest {};

TEST_F(FieldSharedAnnotsTest, WidgetsShowOnTheirPageAlone) {
  const struct {
    const char* name;
    std::string file;
    std::function<void(EngineDocument*)> add;
    const char* expected;
  } cases[] = {
      {"written fields", test::PagesSharingAnnots(2),
       [](EngineDocument* document) {
         FieldNewEditBox(document, 0, "edit", Rect{10, 100, 110, 120});
         FieldNewPushButton(document, 0, "button", Rect{10, 130, 110, 150});
         FieldNewCheckBox(document, 1, "check", Rect{10, 100, 30, 120}, 1);
       },
       "1 a b widget:edit widget:button\n2* a b widget:check\n"},
      {"a widget under the field", test::PageSharingAnnotsWithAField(),
       [](EngineDocument* document) {
         FieldAddWidget(CosLoadIndirect(document, 15), 0, kWidgetCodeText, 0, "n", nullptr,
                        Rect{10, 100, 110, 120}, 4, 0);
       },
       "1 w1 w2 widget:n\n2* c\nfield g: w1 w2 widget:n\n"},
  };
  test::ScratchDir folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineDocument* document =
        DocOpenMemory(context, c.file.data(), static_cast<uint32_t>(c.file.size()));
    c.add(document);
    const std::string path = folder.File(std::string(c.name) + ".pdf");
    DocSaveToFile(document, path.c_str());
    DocFree(document);
    const std::string check = test::RunCommand("qpdf --check '" + path + "' 2>&1");
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    EXPECT_EQ(check.find("ERROR"), std::string::npos) << check;
    EXPECT_EQ(test::PageAnnotations(path), c.expected);
  }
}

// Every allocation of a save with fields, refused in turn: the error
// reaches the caller and the document still frees everything. The context
// keeps the names it has learnt, so blocks are counted after a first save.
TEST(FieldSaveAllocation, FailedAllocationsLeakNothing) {
  EngineContext* context = test::CreateCountingContext();
  auto saveForm = [&](uint64_t failing) {
    EngineDocument* document = DocNew(context);
    DocAppendPage(document, 300, 300);
    const uint32_t edit = FieldNewEditBox(document, 0, "edit", Rect{10, 10, 110, 30});
    FieldSetText(document, edit, "Hello");
    FieldNewRadioButton(document, 0, "on", Rect{10, 40, 30, 60}, "group", 1);
    const uint32_t list = FieldNewListBox(document, 0, "list", Rect{10, 70, 110, 110});
    FieldAddItem(document, list, "item");
    test::FailAllocation(failing);
    const ErrorCode code = test::RaisedBy(context, [&] {
      uint32_t size = 0;
      EngineFree(context, DocSaveToMemory(document, size));
    });
    test::FailAllocation(0);
    DocFree(document);
    return code;
  };
  ASSERT_EQ(saveForm(0), 0u);
  const int64_t learnt = test::LiveBlocks();
  for (uint64_t nth = 1;; ++nth) {
    const ErrorCode code = saveForm(nth);
    EXPECT_EQ(test::LiveBlocks(), learnt) << nth;
    if (code == 0) break;
    EXPECT_EQ(code, err::kNotEnoughMemory) << nth;
  }
  DestroyEngineContext(context);
  EXPECT_EQ(test::LiveBlocks(), 0);
}

}  // namespace
}  // namespace tavex
