// The widget dictionaries, the AcroForm and the appearance streams that the
// writers make from field records.
#include <gtest/gtest.h>

#include <string>

#include "engine/content/canvas/canvas.h"
#include "engine/content/fonts/document_fonts.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/document/page_list.h"
#include "engine/forms/fields/field_widgets.h"
#include "engine/forms/fields/fields.h"
#include "support/document_fixture.h"

namespace tavex {
namespace {

// The rectangle is 100 x 20, which the check box's appearance BBox reflects.
constexpr Rect kBox{10, 10, 110, 30};

// Each test starts with one 200 x 200 page, which the written widgets reference as 4 0 R.
class FieldWritersTest : public test::DocumentTest {
 protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    DocAppendPage(document, 200, 200);
  }
  CosObject* Get(CosObject* dict, const char* key) { return CosDictGet(dict, Name(key)); }
  CosObject* AcroForm() { return Get(DocGetRoot(document), "AcroForm"); }
  // Writes the field and returns its widget dictionary. A later call on a written field does not
  // rewrite it: the action test sets text after the first write and V stays "()".
  CosObject* Written(uint32_t handle) {
    FieldWrite(document, handle);
    return FieldGetRecord(document, handle)->fieldObject;
  }
  // The dictionary's keys in order.
  std::string Keys(CosObject* dict) {
    // Keys joined by single spaces, for example "Type Subtype FT".
    std::string keys;
    for (uint32_t i = 0; i < CosDictCount(dict); ++i) {
      Atom key;
      CosObject* value;
      // Entry i's key and value come back through the references.
      CosDictGetEntry(dict, i, key, value);
      keys += std::string(keys.empty() ? "" : " ") + AtomToString(context, key);
    }
    return keys;
  }
  // The object in PDF syntax, as the expected strings below spell it.
  std::string Text(CosObject* object) { return test::WrittenText(object); }
};

// Each kind's widget: its keys in order and the values the record gives.
TEST_F(FieldWritersTest, WidgetKeysByKind) {
  const uint32_t edit = FieldNewEditBox(document, 0, "e", kBox);
  const uint32_t button = FieldNewPushButton(document, 0, "p", kBox);
  const uint32_t check = FieldNewCheckBox(document, 0, "c", kBox, 1);
  const uint32_t radio = FieldNewRadioButton(document, 0, "r", kBox, "g", 1);
  const uint32_t combo = FieldNewComboBox(document, 0, "co", kBox);
  const uint32_t list = FieldNewListBox(document, 0, "l", kBox);
  const uint32_t signature = FieldNewSignature(document, 0, "s", kBox);
  // Edit, combo and list widgets end with DA. The radio widget has no T or V but a Parent, because
  // the group field holds them. The signature widget has neither MK nor AP.
  EXPECT_EQ(Keys(Written(edit)), "Type Subtype FT T P Rect V F Ff Q MK AP DA");
  EXPECT_EQ(Keys(Written(button)), "Type Subtype FT T P H Rect F Q Ff MK AP");
  EXPECT_EQ(Keys(Written(check)), "Type Subtype FT Ff T P Rect F MK V DV AS AP");
  EXPECT_EQ(Keys(Written(radio)), "Type Subtype FT Ff P Parent Rect F MK AS AP");
  EXPECT_EQ(Keys(Written(combo)), "Type Subtype FT T P Rect V F Ff Q MK Opt AP DA");
  EXPECT_EQ(Keys(Written(list)), "Type Subtype FT T P Rect F Ff Q MK Opt AP DA");
  EXPECT_EQ(Keys(Written(signature)), "Type Subtype FT Ff T P Rect F");

  // A checked box writes V, DV and AS as Yes, and its normal appearance holds both an Off and a
  // Yes stream.
  EXPECT_EQ(Text(Written(check)).substr(0, 64),
            "<</Type/Annot/Subtype/Widget/FT/Btn/Ff 0/T(c)/P 4 0 R/Rect[ 10 1");
  EXPECT_NE(Text(Written(check)).find("/V/Yes/DV/Yes/AS/Yes/AP<</N<</Off "), std::string::npos);
  EXPECT_NE(Text(Written(button)).find("/H/P/Rect[ 10 10 110 30]/F 4/Q 0/Ff 65536/MK<<"),
            std::string::npos);
  EXPECT_NE(Text(Written(radio)).find("/Ff 49152/P 4 0 R/Parent "), std::string::npos);
  // A radio button's on state is named after the button itself, "r".
  EXPECT_NE(Text(Written(radio)).find("/AS/r/AP<</N<</Off "), std::string::npos);
  EXPECT_NE(Text(Written(combo)).find("/V()/F 4/Ff 131072/Q 0"), std::string::npos);
  CosObject* widget = Written(check);
  EXPECT_EQ(Keys(Get(Get(widget, "AP"), "N")), "Off Yes");
  CosObject* on = Get(Get(Get(widget, "AP"), "N"), "Yes");
  // The on-state stream has an identity Matrix and a BBox from the rectangle's size: 110 - 10 =
  // 100 wide and 30 - 10 = 20 high.
  EXPECT_EQ(Text(Get(on, "Matrix")), "[ 1 0 0 1 0 0]");
  EXPECT_EQ(Text(Get(on, "BBox")), "[ 0 0 100 20]");
  EXPECT_EQ(Keys(Get(Written(button), "AP")), "N D");
}

// A null text writes V() and no DV. Alignment 5 gives Q 2, 4 gives Q 1 and 0 gives Q 0. A max
// length of 0 leaves MaxLen out, and options 0x1 | 0x8 give Ff 4096.
TEST_F(FieldWritersTest, EditBoxValueAlignmentFlagsAndLength) {
  const struct {
    const char* text;
    uint32_t alignment;
    uint32_t options;
    uint32_t maxLength;
    const char* expected;
  } cases[] = {
      {nullptr, 0, 0, 0, "/V()/F 4/Ff 0/Q 0/MK"},
      {"abc", 5, 0x1 | 0x8, 0, "/V(abc)/DV(abc)/F 4/Ff 4096/Q 2/MK"},
      {"x", 4, 0x2 | 0x4 | 0x10 | 0x80 | 0x100, 12, "/V(x)/DV(x)/F 4/Ff 12591104/Q 1/MaxLen 12/MK"},
  };
  for (const auto& c : cases) {
    const uint32_t edit = FieldNewEditBox(document, 0, "e", kBox);
    FieldSetText(document, edit, c.text);
    FieldSetAlignment(document, edit, c.alignment);
    FieldSetFlags(document, edit, c.options);
    FieldSetMaxLength(document, edit, c.maxLength);
    EXPECT_NE(Text(Written(edit)).find(c.expected), std::string::npos) << Text(Written(edit));
  }
}

// Options 0x20 | 0x40 | 0x2 give the combo box Ff 393216.
TEST_F(FieldWritersTest, ChoiceFlagsOptionsAndSelection) {
  const uint32_t combo = FieldNewComboBox(document, 0, "co", kBox);
  FieldSetFlags(document, combo, 0x20 | 0x40 | 0x2);
  FieldAddItem(document, combo, "one");
  FieldSetText(document, combo, "one");
  EXPECT_NE(Text(Written(combo)).find("/V(one)/DV(one)/F 4/Ff 393216/Q 0/MK<</BC[ 0]/BG[ 1]>>/Opt[ (one)]/AP"),
            std::string::npos);

  const struct {
    const char* text;
    const char* expected;
    bool topIndex;
  } cases[] = {
      {"a", "/V(a)/DV(a)/F 4/Ff 0/Q 0/MK<</BC[ 0]/BG[ 1]>>/Opt[ (a)(b)(a)]/I[ 2]/AP", true},
      {"c", "/V(c)/DV(c)/F 4/Ff 0/Q 0/MK<</BC[ 0]/BG[ 1]>>/Opt[ (a)(b)(a)(c)]/I[ 3]/AP", false},
      {nullptr, "/F 4/Ff 0/Q 0/MK<</BC[ 0]/BG[ 1]>>/Opt[ (a)(b)(a)]/AP", false},
  };
  for (const auto& c : cases) {
    const uint32_t list = FieldNewListBox(document, 0, "l", Rect{0, 0, 100, 60});
    for (const char* item : {"a", "b", "a"}) FieldAddItem(document, list, item);
    FieldSetText(document, list, c.text);
    CosObject* widget = Written(list);
    EXPECT_NE(Text(widget).find(c.expected), std::string::npos) << Text(widget);
    // TI is expected as an integer only in the "a" case.
    EXPECT_EQ(CosGetKind(Get(widget, "TI")) == kCosInteger, c.topIndex) << Text(widget);
  }
}

TEST_F(FieldWritersTest, TheAcroFormListsEveryFieldButPushButtons) {
  // A push button written alone creates no AcroForm; its widget only goes onto the page's Annots.
  const uint32_t button = FieldNewPushButton(document, 0, "p", kBox);
  Written(button);
  EXPECT_EQ(CosGetKind(AcroForm()), kCosNull);
  CosObject* page = DocGetPageDict(document, 0);
  EXPECT_EQ(CosArrayCount(Get(page, "Annots")), 1u);

  // Three buttons share group g, one has no group, and one is alone and unchecked in group h.
  const uint32_t a = FieldNewRadioButton(document, 0, "A", kBox, "g", 0);
  const uint32_t b = FieldNewRadioButton(document, 0, "B", kBox, "g", 1);
  const uint32_t c = FieldNewRadioButton(document, 0, "C", kBox, "g", 0);
  const uint32_t loose = FieldNewRadioButton(document, 0, "L", kBox, nullptr, 1);
  const uint32_t none = FieldNewRadioButton(document, 0, "N", kBox, "h", 0);
  for (uint32_t handle : {a, b, c, loose, none}) Written(handle);
  CosObject* fields = Get(AcroForm(), "Fields");
  // Fields holds group g, the loose button itself, and group h.
  ASSERT_EQ(CosArrayCount(fields), 3u);
  CosObject* group = CosArrayGet(fields, 0);
  EXPECT_EQ(Keys(group), "T FT Ff Kids V DV");
  // The group's V names its checked member, B. Group h has none checked, so its V is /Off.
  EXPECT_EQ(Text(Get(group, "V")), "/B");
  EXPECT_EQ(CosArrayCount(Get(group, "Kids")), 3u);
  EXPECT_EQ(CosArrayGet(fields, 1), FieldGetRecord(document, loose)->fieldObject);
  EXPECT_EQ(CosGetKind(Get(FieldGetRecord(document, loose)->fieldObject, "Parent")), kCosNull);
  EXPECT_EQ(Text(Get(CosArrayGet(fields, 2), "V")), "/Off");
  // Annots holds six widgets: the push button and all five radio buttons.
  EXPECT_EQ(CosArrayCount(Get(page, "Annots")), 6u);

  // A later save finds the group and adds to it.
  const uint32_t d = FieldNewRadioButton(document, 0, "D", kBox, "g", 1);
  EXPECT_EQ(FieldGetRecord(document, d)->checked, 0);
  Written(d);
  EXPECT_EQ(CosArrayCount(Get(group, "Kids")), 4u);
  EXPECT_EQ(Text(Get(group, "V")), "/B");
}

TEST_F(FieldWritersTest, NoColourLeavesTheEntryOut) {
  // Gray kFieldNoColor leaves BC or BG out of MK, and with both left out MK is empty.
  const DeviceColor none = ColorFromGray(kFieldNoColor);
  const struct {
    DeviceColor border;
    DeviceColor background;
    const char* mk;
  } cases[] = {
      {none, ColorFromRgb(1, 0.5, 0), "<</BG[ 1 0.5 0]>>"},
      {ColorFromCmyk(0, 0, 0, 1), none, "<</BC[ 0 0 0 1]>>"},
      {none, none, "<<>>"},
  };
  for (const auto& c : cases) {
    const uint32_t edit = FieldNewEditBox(document, 0, "e", kBox);
    FieldSetBorderStyleRef(document, edit, &c.border, &c.background, 2);
    EXPECT_EQ(Text(Get(Written(edit), "MK")), c.mk);
  }
}

// Writing an edit box that uses a document TrueType font raises minorVersion from 4 to 5. A check
// box with the same font leaves it at 4, and a version already at 6 stays at 6.
TEST_F(FieldWritersTest, DocumentFontsRaiseTheVersion) {
  const uint32_t sans = DocAddTrueTypeFontFile(
      document, "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  document->minorVersion = 4;
  const uint32_t check = FieldNewCheckBox(document, 0, "c", kBox, 1);
  FieldSetFont(document, check, sans, 8, ColorFromGray(0));
  Written(check);
  EXPECT_EQ(document->minorVersion, 4);
  const uint32_t edit = FieldNewEditBox(document, 0, "e", kBox);
  FieldSetFont(document, edit, sans, 8, ColorFromGray(0));
  Written(edit);
  EXPECT_EQ(document->minorVersion, 5);
  document->minorVersion = 6;
  const uint32_t other = FieldNewEditBox(document, 0, "e2", kBox);
  FieldSetFont(document, other, sans, 8, ColorFromGray(0));
  Written(other);
  EXPECT_EQ(document->minorVersion, 6);
}

TEST_F(FieldWritersTest, AdditionalActionsWriteTheFieldAtOnce) {
  CosObject* action = CosNewDict(document, 1, 2);
  const uint32_t edit = FieldNewEditBox(document, 0, "e", kBox);
  // Setting an action writes the field at once. The activate trigger goes to the widget's A entry.
  FieldSetAdditionalAction(document, edit, action, kFieldTriggerActivate);
  FieldRecord* field = FieldGetRecord(document, edit);
  EXPECT_EQ(field->written, 1);
  CosObject* widget = field->fieldObject;
  EXPECT_EQ(Get(widget, "A"), action);
  // Only the validate action reaches AA. Trigger 11, and an integer given as the exit action, add
  // no key.
  FieldSetAdditionalAction(document, edit, action, kFieldTriggerValidate);
  FieldSetAdditionalAction(document, edit, action, 11);
  FieldSetAdditionalAction(document, edit, CosNewInteger(document, 1, 3), kFieldTriggerExit);
  EXPECT_EQ(Keys(Get(widget, "AA")), "V");
  FieldSetText(document, edit, "late");
  FieldWrite(document, edit);
  EXPECT_EQ(Text(Get(widget, "V")), "()");

  const uint32_t check = FieldNewCheckBox(document, 0, "c", kBox, 0);
  // On an unwritten check box, trigger 11 with a null action still writes the field and leaves AA
  // empty.
  FieldSetAdditionalAction(document, check, CosGetNull(document), 11);
  EXPECT_EQ(Text(Get(FieldGetRecord(document, check)->fieldObject, "AA")), "<<>>");
}

TEST_F(FieldWritersTest, AddWidgetUnderTheAcroFormOrAField) {
  const uint32_t edit = FieldNewEditBox(document, 0, "e", kBox);
  Written(edit);
  // Under the AcroForm, the widget is appended as the last entry of Fields. 0xFFFF is written as F
  // 511 and 7 as Q 3, and the value On goes into V, DV and AS.
  CosObject* state = FieldAddWidget(AcroForm(), 0, kWidgetCodeButtonState, 0, "w", "On", kBox,
                                    0xFFFF, 7);
  EXPECT_EQ(Keys(state), "Type Subtype FT P T V DV AS Q Ff F AA H Rect");
  EXPECT_EQ(Text(state).substr(0, 40), "<</Type/Annot/Subtype/Widget/FT/Btn/P 4 ");
  EXPECT_NE(Text(state).find("/V/On/DV/On/AS/On/Q 3/Ff 0/F 511/AA<<>>/H/P/Rect"),
            std::string::npos);
  CosObject* fields = Get(AcroForm(), "Fields");
  EXPECT_EQ(CosArrayGet(fields, CosArrayCount(fields) - 1), state);

  CosObject* parent = FieldGetRecord(document, edit)->fieldObject;
  // Under a field, the widget gets Parent instead of T and becomes the parent's first kid. The
  // text code writes FT /Tx.
  CosObject* kid = FieldAddWidget(parent, 0, kWidgetCodeText, 4096, nullptr, "v", kBox, 4, 1);
  EXPECT_EQ(Keys(kid), "Type Subtype FT Parent P V DV Q Ff F AA Rect");
  EXPECT_EQ(Text(Get(kid, "FT")), "/Tx");
  EXPECT_EQ(CosArrayGet(Get(parent, "Kids"), 0), kid);
  CosObject* hidden = FieldAddWidget(parent, 0, kWidgetCodeButtonNotListed, 0, nullptr, nullptr,
                                     kBox, 0, 0);
  // A widget of the not-listed button code gets H but is not added to Kids.
  EXPECT_EQ(CosArrayCount(Get(parent, "Kids")), 1u);
  EXPECT_EQ(Keys(hidden), "Type Subtype FT Parent P Q Ff F AA H Rect");
  // Code 0 writes no FT.
  EXPECT_EQ(Keys(FieldAddWidget(parent, 0, 0, 0, nullptr, "x", kBox, 0, 0)),
            "Type Subtype Parent P Q Ff F AA Rect");
  // These arguments give back a null object instead of a widget.
  EXPECT_EQ(CosGetKind(FieldAddWidget(parent, 1, 8, 0, nullptr, nullptr, kBox, 0, 0)), kCosNull);
}

}  // namespace
}  // namespace tavex
