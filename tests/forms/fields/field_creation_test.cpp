// Creating field records and changing them through the setters; nothing
// here is written to a file.
#include <gtest/gtest.h>

#include <string>

#include "engine/content/canvas/canvas.h"
#include "engine/content/fonts/document_fonts.h"
#include "engine/core/document/page_list.h"
#include "engine/forms/fields/fields.h"
#include "support/counting_allocator.h"
#include "support/document_fixture.h"

namespace tavex {
namespace {

// The one rectangle most fields here are created with. Its right edge of 110 is what the first
// test reads back from the record's box.
constexpr Rect kBox{10, 10, 110, 30};

// Each test starts from the base fixture's document with one 200 x 200 page appended, so page
// index 0 is valid.
class FieldCreationTest : public test::DocumentTest {
 protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    DocAppendPage(document, 200, 200);
  }
  // Hands back the record itself, so tests can read it and, in the radio test, set its written
  // flag directly.
  FieldRecord* Record(uint32_t handle) { return FieldGetRecord(document, handle); }
};

// A handle is the record's position in createdFields. The first field gets 0 and a list capacity
// of 1; the second gets 1 and the capacity becomes 5. The Ref variant takes the rectangle by
// pointer and the name last, yet fills the same record. A new record is unwritten and has a null
// field object. It has standard font number 0 at size 8, border width 1, and a background whose
// first component is 1.
TEST_F(FieldCreationTest, HandlesCountFromZeroAndTheListGrowsFromOne) {
  EXPECT_EQ(FieldNewEditBox(document, 0, "a", kBox), 0u);
  EXPECT_EQ(document->createdFields->capacity, 1u);
  EXPECT_EQ(FieldNewEditBoxRef(document, 0, &kBox, "b"), 1u);
  EXPECT_EQ(document->createdFields->capacity, 5u);
  const FieldRecord* field = Record(1);
  EXPECT_EQ(field->kind, kFieldKindEditBox);
  EXPECT_STREQ(field->name, "b");
  EXPECT_EQ(field->written, 0);
  EXPECT_EQ(CosGetKind(field->fieldObject), kCosNull);
  EXPECT_EQ(field->font.standard, 1);
  EXPECT_EQ(field->font.fontNumber, 0u);
  EXPECT_EQ(field->font.size, 8.0);
  EXPECT_EQ(field->box.backgroundColor.values[0], 1.0);
  EXPECT_EQ(field->box.borderWidth, 1.0);
  EXPECT_EQ(field->box.rect.right, 110.0);
}

TEST_F(FieldCreationTest, PageBoundAndNullNamesCreateNothing) {
  // Four more pages make five, so index 5 is one past the last page and index 4 is the last valid
  // one.
  for (int i = 0; i < 4; ++i) DocAppendPage(document, 200, 200);
  // A page index equal to the page count raises kOutOfBound, and a null name raises
  // kInvalidObject. Neither failed call adds a record, so createdFields is still null afterwards.
  EXPECT_EQ(test::RaisedBy(context, [&] { FieldNewEditBox(document, 5, "x", kBox); }),
            err::kOutOfBound);
  EXPECT_EQ(test::RaisedBy(context, [&] { FieldNewCheckBox(document, 0, nullptr, kBox, 1); }),
            err::kInvalidObject);
  EXPECT_EQ(document->createdFields, nullptr);
  // The signature becomes handle 0 because the two failed creations took no handle.
  EXPECT_EQ(FieldNewSignature(document, 4, "s", kBox), 0u);
  EXPECT_EQ(Record(0)->pageIndex, 4u);
  // With only handle 0 in the list, setters given handle 1 raise kOutOfBound.
  EXPECT_EQ(test::RaisedBy(context, [&] { FieldSetText(document, 1, "t"); }), err::kOutOfBound);
  EXPECT_EQ(test::RaisedBy(context, [&] { FieldSetCaptionInset(document, 1, 2); }),
            err::kOutOfBound);
}

// A setter called on a field of the wrong kind raises nothing and changes nothing. The edit box
// keeps the caption inset of 1 and the mark char of 0x36 it was created with.
TEST_F(FieldCreationTest, SettersServeOnlyTheirKinds) {
  const uint32_t check = FieldNewCheckBox(document, 0, "c", kBox, 1);
  const uint32_t edit = FieldNewEditBox(document, 0, "e", kBox);
  const uint32_t combo = FieldNewComboBox(document, 0, "co", kBox);
  const uint32_t button = FieldNewPushButton(document, 0, "p", kBox);
  FieldSetText(document, check, "ignored");
  FieldAddItem(document, edit, "ignored");
  FieldSetMaxLength(document, combo, 9);
  FieldSetCaptionInset(document, edit, 4);
  FieldSetCheckStyle(document, edit, 0x34, 1);
  EXPECT_EQ(Record(check)->text, nullptr);
  EXPECT_EQ(Record(edit)->itemCount, 0u);
  EXPECT_EQ(Record(combo)->maxLength, 0u);
  EXPECT_EQ(Record(edit)->captionInset, 1.0);
  EXPECT_EQ(Record(edit)->markChar, 0x36u);

  // On their own kinds the setters take effect. A second FieldSetText replaces the first text, and
  // FieldAddItem appends items in order.
  FieldSetText(document, button, "Go");
  FieldSetText(document, button, "Press");
  FieldAddItem(document, combo, "one");
  FieldAddItem(document, combo, "two");
  FieldSetMaxLength(document, edit, 9);
  FieldSetAlignment(document, edit, 4);
  FieldSetCheckStyle(document, check, 0x34, 1);
  FieldSetCaptionInset(document, button, 3);
  EXPECT_STREQ(Record(button)->text, "Press");
  ASSERT_EQ(Record(combo)->itemCount, 2u);
  EXPECT_STREQ(Record(combo)->items[1], "two");
  EXPECT_EQ(Record(edit)->maxLength, 9u);
  EXPECT_EQ(Record(edit)->alignment, 4u);
  EXPECT_EQ(Record(check)->markChar, 0x34u);
  EXPECT_EQ(Record(check)->markShape, 1u);
  EXPECT_EQ(Record(button)->captionInset, 3.0);
  // A null item raises kInvalidObject even on a kind that takes items.
  EXPECT_EQ(test::RaisedBy(context, [&] { FieldAddItem(document, combo, nullptr); }),
            err::kInvalidObject);
}

// FieldSetFlags translates option bits into the record's flags and replaces what was there. Every
// case is set on the same box, and no case's expected flags keep bits from the case before. For
// example, options 0x108 give 0x801000, and options with only bits 9 and up set give 0.
TEST_F(FieldCreationTest, FlagsAreTranslatedAndReplaced) {
  const uint32_t edit = FieldNewEditBox(document, 0, "e", kBox);
  const struct {
    uint32_t options;
    uint32_t flags;
  } cases[] = {{0x1, 0x2}, {0x2, 0x1}, {0x4, 0x4}, {0x108, 0x801000}, {0x70, 0x242000},
               {0x80, 0x400000}, {0xFFFFFE00, 0}};
  for (const auto& c : cases) {
    FieldSetFlags(document, edit, c.options);
    EXPECT_EQ(Record(edit)->flags, c.flags) << c.options;
  }
}

// A standard-font entry sets standard to 1 and stores the standard font's own number, not its list
// index. A TrueType file entry sets standard to 0 and stores the list index.
TEST_F(FieldCreationTest, FontFollowsTheFontListEntry) {
  const uint32_t edit = FieldNewEditBox(document, 0, "e", kBox);
  const uint32_t timesIndex = DocAddStandardFont(document, kTimesBold, kWinAnsiEncoding);
  const uint32_t sansIndex =
      DocAddTrueTypeFontFile(document, "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  FieldSetFont(document, edit, timesIndex, 12, ColorFromRgb(0, 0.5, 1));
  EXPECT_EQ(Record(edit)->font.standard, 1);
  EXPECT_EQ(Record(edit)->font.fontNumber, static_cast<uint32_t>(kTimesBold));
  EXPECT_EQ(Record(edit)->font.size, 12.0);
  EXPECT_EQ(Record(edit)->font.color.components, 3u);
  FieldSetFont(document, edit, sansIndex, 9, ColorFromGray(0.5));
  EXPECT_EQ(Record(edit)->font.standard, 0);
  EXPECT_EQ(Record(edit)->font.fontNumber, sansIndex);
  // An index equal to the count keeps the font; size and colour change.
  const DeviceColor red = ColorFromRgb(1, 0, 0);
  FieldSetFontRef(document, edit, DocFontCount(document), 7, &red);
  EXPECT_EQ(Record(edit)->font.standard, 0);
  EXPECT_EQ(Record(edit)->font.fontNumber, sansIndex);
  EXPECT_EQ(Record(edit)->font.size, 7.0);
  EXPECT_EQ(Record(edit)->font.color.values[0], 1.0);
  // A signature keeps size 8 after FieldSetFont, so the setter leaves signatures alone.
  const uint32_t signature = FieldNewSignature(document, 0, "s", kBox);
  FieldSetFont(document, signature, timesIndex, 30, red);
  EXPECT_EQ(Record(signature)->font.size, 8.0);
}

// A checked radio button unchecks the earlier checked member of its group while none of the group
// is written: A drops to 0 and B keeps 1. Group h and the button with no group are separate, so
// both stay checked, and the null group name stays null.
TEST_F(FieldCreationTest, ACheckedRadioButtonUnchecksItsUnwrittenGroup) {
  const uint32_t a = FieldNewRadioButton(document, 0, "A", kBox, "g", 1);
  const uint32_t other = FieldNewRadioButton(document, 0, "O", kBox, "h", 1);
  const uint32_t loose = FieldNewRadioButton(document, 0, "L", kBox, nullptr, 1);
  const uint32_t b = FieldNewRadioButtonRef(document, 0, &kBox, "B", "g", 1);
  EXPECT_EQ(Record(a)->checked, 0);
  EXPECT_EQ(Record(b)->checked, 1);
  EXPECT_EQ(Record(other)->checked, 1);
  EXPECT_EQ(Record(loose)->checked, 1);
  EXPECT_EQ(Record(loose)->groupName, nullptr);
  // Once the group is written with its checked button, a new checked one
  // is created unchecked.
  Record(b)->written = 1;
  const uint32_t c = FieldNewRadioButton(document, 0, "C", kBox, "g", 1);
  EXPECT_EQ(Record(c)->checked, 0);
  EXPECT_EQ(Record(b)->checked, 1);
}

// Every allocation of a creation, refused in turn: the error passes on,
// nothing is added and nothing leaks.
TEST(FieldCreationAllocation, FailedAllocationsLeaveNothingBehind) {
  // The counting context tracks live blocks and can refuse the nth allocation. The first radio
  // button is made before counting, so every try creates a second member of an existing group.
  EngineContext* context = test::CreateCountingContext();
  EngineDocument* document = DocNew(context);
  DocAppendPage(document, 200, 200);
  FieldNewRadioButton(document, 0, "first", kBox, "group", 1);
  const int64_t before = test::LiveBlocks();
  // Refuses allocation 1, 2, and so on in turn. FailAllocation(0) turns refusal off again before
  // the checks, so the checks themselves can allocate.
  for (uint64_t nth = 1;; ++nth) {
    test::FailAllocation(nth);
    const ErrorCode code = test::RaisedBy(
        context, [&] { FieldNewRadioButton(document, 0, "second", kBox, "group", 1); });
    test::FailAllocation(0);
    // A code of 0 means the creation finished before reaching the nth allocation, which ends the
    // search.
    if (code == 0) break;
    EXPECT_EQ(code, err::kNotEnoughMemory);
    EXPECT_EQ(document->createdFields->count, 1u);
    EXPECT_EQ(test::LiveBlocks(), before) << nth;
  }
  // Only the successful pass added a record.
  EXPECT_EQ(document->createdFields->count, 2u);
  DocFree(document);
  DestroyEngineContext(context);
  // Once the document and context are freed, no block is left live.
  EXPECT_EQ(test::LiveBlocks(), 0);
}

}  // namespace
}  // namespace tavex
