// The sample document's page of form fields: a push button, text fields,
// check boxes, a radio group, a list box, a combo box and a signature
// field, in several colours, fonts and flags, with values set.
#include "bench/engine_sample/sample.h"
#include "engine/content/canvas/canvas.h"
#include "engine/content/fonts/document_fonts.h"
#include "engine/core/document/page_list.h"
#include "engine/forms/fields/field_record.h"
#include "engine/forms/fields/fields.h"

namespace sample {
namespace {

using namespace tavex;

// Rectangles are given from the page's top-left corner, y down, and turned
// into the page's user space (792 points high).
Rect Box(double x, double y, double width, double height) {
  // Flips y from the top edge. A box 40 from the top and 30 high spans 722 to 752 in user space.
  // The 792 must match the page height that MakeFormPage uses, or every field shifts.
  return Rect{x, 792 - y - height, x + width, 792 - y};
}

// Two push buttons side by side. "submit" gets a dark border over a light fill, a bold standard
// font and a caption inset of 3. "reset" keeps the default font.
void AddButtons(EngineDocument* document, uint32_t page) {
  const uint32_t button = FieldNewPushButton(document, page, "submit", Box(40, 40, 120, 30));
  FieldSetText(document, button, "Submit");
  FieldSetBorderStyle(document, button, ColorFromRgb(0.1, 0.1, 0.4), ColorFromRgb(0.6, 0.7, 0.9),
                      1);
  FieldSetFont(document, button, DocAddStandardFont(document, kHelveticaBold, kWinAnsiEncoding),
               12, ColorFromGray(0));
  FieldSetCaptionInset(document, button, 3);

  const uint32_t plain = FieldNewPushButton(document, page, "reset", Box(180, 40, 120, 30));
  FieldSetText(document, plain, "Reset");
  // Passes kFieldNoColor as the grey level of the first colour and light grey for the second,
  // where "submit" gives a dark blue and a light blue.
  FieldSetBorderStyle(document, plain, ColorFromGray(kFieldNoColor), ColorFromGray(0.8), 1);
}

// Three edit boxes, each with its own font. "name" uses an installed font and "notes" a standard
// italic face in a CMYK colour. "password" uses Courier, is given no starting text, and gets only
// the password flag.
void AddTextFields(EngineDocument* document, uint32_t page) {
  const uint32_t sans = DocAddInstalledFont(document, "Liberation Sans", 0, 0);
  const uint32_t name = FieldNewEditBox(document, page, "name", Box(40, 90, 260, 24));
  FieldSetText(document, name, "Jane Example");
  FieldSetFont(document, name, sans, 12, ColorFromRgb(0, 0, 0.6));
  FieldSetMaxLength(document, name, 40);
  FieldSetAlignment(document, name, 3);
  // The option flags are bits, combined with | so that one call sets both.
  FieldSetFlags(document, name, kFieldOptionRequired | kFieldOptionDoNotSpellCheck);

  const uint32_t notes = FieldNewEditBox(document, page, "notes", Box(320, 90, 240, 60));
  FieldSetText(document, notes, "Centred");
  FieldSetFont(document, notes, DocAddStandardFont(document, kTimesItalic, kWinAnsiEncoding), 14,
               ColorFromCmyk(0, 0.8, 0.8, 0.1));
  FieldSetBorderStyle(document, notes, ColorFromRgb(0.6, 0, 0), ColorFromRgb(1, 1, 0.85), 2);
  FieldSetAlignment(document, notes, 4);
  // Multiline goes with the 60-point-high box, which is the only edit box taller than one line.
  FieldSetFlags(document, notes, kFieldOptionMultiline);

  const uint32_t secret = FieldNewEditBox(document, page, "password", Box(40, 126, 260, 24));
  FieldSetFont(document, secret, DocAddStandardFont(document, kCourier, kWinAnsiEncoding), 10,
               ColorFromGray(0.2));
  FieldSetFlags(document, secret, kFieldOptionPassword);
}

// Three check boxes, then a radio group. The last argument of FieldNewCheckBox is 1 for "terms"
// and "round" and 0 for "news". "news" and "round" each get a check style of their own, a square
// mark and a circle mark.
void AddMarks(EngineDocument* document, uint32_t page) {
  const uint32_t terms = FieldNewCheckBox(document, page, "terms", Box(40, 180, 20, 20), 1);
  FieldSetBorderStyle(document, terms, ColorFromRgb(0, 0.4, 0), ColorFromRgb(0.9, 1, 0.9), 1);
  FieldSetFont(document, terms, 0, 8, ColorFromRgb(0, 0.5, 0));
  const uint32_t news = FieldNewCheckBox(document, page, "news", Box(70, 180, 20, 20), 0);
  FieldSetCheckStyle(document, news, 0x34, kFieldMarkSquare);
  const uint32_t round = FieldNewCheckBox(document, page, "round", Box(100, 180, 30, 20), 1);
  FieldSetCheckStyle(document, round, 0x6C, kFieldMarkCircle);
  FieldSetFont(document, round, 0, 8, ColorFromRgb(0.7, 0, 0));

  const char* sizes[] = {"small", "medium", "large"};
  // The buttons small, medium and large share the group name "size" and sit at x 160, 190 and 220.
  // Only medium, where i == 1, is created with true as its last argument.
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t radio = FieldNewRadioButton(document, page, sizes[i],
                                               Box(160 + i * 30, 180, 20, 20), "size", i == 1);
    FieldSetCheckStyle(document, radio, 0x6C, kFieldMarkCircle);
    FieldSetBorderStyle(document, radio, ColorFromRgb(0.2, 0.2, 0.6), ColorFromGray(1), 1);
    FieldSetFont(document, radio, 0, 8, ColorFromRgb(0.2, 0.2, 0.6));
  }
}

// A list box of the seven colours and a combo box of three countries. Each value set with
// FieldSetText names one of the items added just before it.
void AddChoices(EngineDocument* document, uint32_t page) {
  const char* colours[] = {"Red", "Orange", "Yellow", "Green", "Blue", "Indigo", "Violet"};
  const uint32_t list = FieldNewListBox(document, page, "colour", Box(40, 230, 140, 60));
  for (const char* colour : colours) FieldAddItem(document, list, colour);
  FieldSetText(document, list, "Blue");
  FieldSetFont(document, list, DocAddStandardFont(document, kHelvetica, kWinAnsiEncoding), 10,
               ColorFromRgb(0, 0, 0.5));
  // The list box is 60 points high, so only some of the seven items fit at once. It also takes the
  // multi-select flag.
  FieldSetFlags(document, list, kFieldOptionMultiSelect);

  const uint32_t combo = FieldNewComboBox(document, page, "country", Box(200, 230, 160, 22));
  for (const char* country : {"Austria", "Germany", "Switzerland"}) {
    FieldAddItem(document, combo, country);
  }
  FieldSetText(document, combo, "Germany");
  FieldSetFont(document, combo, DocAddStandardFont(document, kTimesRoman, kWinAnsiEncoding), 11,
               ColorFromGray(0));
  FieldSetBorderStyle(document, combo, ColorFromGray(0.4), ColorFromGray(0.95), 1);
  // The combo box takes the edit and no-spell-check flags, set together as one bit mask.
  FieldSetFlags(document, combo, kFieldOptionEdit | kFieldOptionDoNotSpellCheck);
}

// Every field goes on one new 612 x 792 page. The signature field comes last, at 320 from the top,
// below the list and combo boxes, whose tops are at 230.
void MakeFormPage(EngineDocument* document, const SampleOptions&) {
  const uint32_t page = DocAppendPage(document, 612, 792);
  AddButtons(document, page);
  AddTextFields(document, page);
  AddMarks(document, page);
  AddChoices(document, page);
  FieldNewSignature(document, page, "signature", Box(40, 320, 240, 60));
}

// Order 70 makes this the last page among images (30) and metafiles (60). It takes no options or
// flags.
const SamplePageRegistration kRegistration({70, "form fields", {}, {}, &MakeFormPage});

}  // namespace
}  // namespace sample
