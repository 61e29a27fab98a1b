/*
 * Tests for the annotation creators and setters, checked against the exact dictionary text they
 * write and against what qpdf, pypdf, Poppler and pdfinfo read back from saved files. AnnotsTest
 * gives each test a document with one 612 by 792 page, plus a scratch folder for saved copies. The
 * sharing tests open built files whose pages hold one indirect Annots array, add notes and compare
 * the per-page listing after a save by each writer in turn. The memory test fails each allocation
 * in turn and requires that a failed run leaks nothing and leaves no half-made state.
 */
#include "engine/core/document/annots.h"

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/document/actions.h"
#include "engine/core/document/page_list.h"
#include "engine/core/save/save.h"
#include "engine/core/security/document_security.h"
#include "support/counting_allocator.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"
#include "support/save_support.h"
#include "support/shared_annots.h"

namespace tavex {
namespace {

using test::RaisedBy;

// Page 0 always exists because SetUp appends it, so page 1 is the first out-of-range index.
class AnnotsTest : public test::DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    DocAppendPage(document, 612, 792);
  }
  // Builds the reference text the writer prints for an indirect object, always with generation 0,
  // so the expected strings can embed the number the engine assigned.
  std::string Ref(CosObject* object) { return std::to_string(object->number) + " 0 R"; }
  test::ScratchDir scratch;
};

// The expected strings fix each creator's key order (Type, Subtype, then its own entries, Rect
// last) and its defaults. For example, icon 9 on a text note falls back to Note, stamp 14 writes
// no Name and stamp 20 writes Draft.
TEST_F(AnnotsTest, CreatorsWriteTheirEntriesInOrder) {
  CosObject* action = ActionNewURI(document, "http://x", 8, 0);
  const struct {
    const char* name;
    std::function<CosObject*()> make;
    std::string text;
  } cases[] = {
      {"text note", [&] { return AnnotNewText(document, 0, Rect{10, 20, 30, 40}, "hi\n", 3, 1, 5); },
       "<</Type/Annot/Subtype/Text/Contents(hi\\n)/Open true/Name/NewParagraph"
       "/Rect[ 10 20 30 40]>>"},
      {"text note with an unknown icon, corners swapped",
       [&] {
         // The corners are given swapped, yet the expected Rect is [10 20 30 40], so the creator
         // normalises to lower-left then upper-right.
         const Rect rect{30, 40, 10, 20};
         return AnnotNewTextByRef(document, 0, &rect, "", 0, 0, 9);
       },
       "<</Type/Annot/Subtype/Text/Contents()/Open false/Name/Note/Rect[ 10 20 30 40]>>"},
      {"destination link without border",
       [&] {
         // A border argument of 0 writes an empty Border array, and highlight 0 writes /H/N.
         return AnnotNewDestLink(document, 0, Rect{0, 0, 5, 5}, DestNewByName(document, "d", 1, 0),
                                 0, 0);
       },
       "<</Type/Annot/Subtype/Link/Border[ ]/Dest(d)/H/N/Rect[ 0 0 5 5]>>"},
      {"action link with border, highlight 7",
       [&] {
         const Rect rect{1.5, 2, 3, 4};
         // A border of 1 writes no Border entry, and highlight 7 writes /H/I; the action goes in
         // as a reference, not inline.
         return AnnotNewLinkByRef(document, 0, &rect, action, 7, 1);
       },
       "<</Type/Annot/Subtype/Link/A " + Ref(action) + "/H/I/Rect[ 1.5 2 3 4]>>"},
      {"stamp", [&] { return AnnotNewStamp(document, 0, Rect{0, 0, 1, 1}, "s", 1, 2); },
       "<</Type/Annot/Subtype/Stamp/Contents(s)/Name/Confidential/Rect[ 0 0 1 1]>>"},
      {"stamp without a name", [&] { return AnnotNewStamp(document, 0, Rect{0, 0, 1, 1}, "", 0, 14); },
       "<</Type/Annot/Subtype/Stamp/Contents()/Rect[ 0 0 1 1]>>"},
      {"stamp beyond the list", [&] { return AnnotNewStamp(document, 0, Rect{0, 0, 1, 1}, "", 0, 20); },
       "<</Type/Annot/Subtype/Stamp/Contents()/Name/Draft/Rect[ 0 0 1 1]>>"},
  };
  // Each creator appends its annotation to page 0's Annots, so after the loop the array must list
  // every case's reference in creation order.
  std::string annots = "[";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CosObject* annotation = c.make();
    // The annotation must be indirect so that the page's Annots array can hold it by reference.
    EXPECT_TRUE(CosIsIndirect(annotation));
    EXPECT_EQ(test::WrittenText(annotation), c.text);
    annots += " " + Ref(annotation);
  }
  EXPECT_EQ(test::WrittenText(CosDictGet(DocGetPageDict(document, 0), Name("Annots"))),
            annots + "]");
  // Only one page exists, so asking for page 1 raises kOutOfBound instead of creating a page.
  EXPECT_EQ(RaisedBy(context, [&] { AnnotNewStamp(document, 1, Rect{}, "", 0, 0); }),
            err::kOutOfBound);
  // A page without an indirect Annots array asks nothing of other objects.
  EXPECT_EQ(document->annotsReferences, nullptr);
}

// An existing Annots array is appended to in place, while an Annots entry that is not an array,
// here the integer 3, is replaced by a new array holding only the new annotation.
TEST_F(AnnotsTest, AnnotsArraysAreReusedOrReplaced) {
  CosObject* page = DocGetPageDict(document, 0);
  CosObject* shared = CosNewArray(document, 1, 1);
  CosDictPut(page, Name("Annots"), shared);
  CosObject* first = AnnotNewStamp(document, 0, Rect{}, "", 0, 0);
  EXPECT_EQ(test::WrittenText(shared), "[ " + Ref(first) + "]");
  CosDictPut(page, Name("Annots"), CosNewInteger(document, 0, 3));
  CosObject* second = AnnotNewStamp(document, 0, Rect{}, "", 0, 0);
  EXPECT_EQ(test::WrittenText(CosDictGetRaw(page, Name("Annots"))), "[ " + Ref(second) + "]");
}

// The file saved by the writer, checked by qpdf, and what pypdf reads of
// its pages' annotations.
std::string SavedAnnotations(EngineDocument* opened, const test::Writer& writer,
                             const std::string& path) {
  // The writer's flags are set before saving so that each case exercises the linearized or
  // object-stream path it names.
  DocSetLinearized(opened, writer.linearized);
  DocSetObjectStreams(opened, writer.objectStreams);
  test::WriteFileBytes(path, test::SaveToString(opened));
  // Merging stderr into the captured output lets the WARNING and ERROR searches see qpdf's
  // diagnostics as well as its report.
  const std::string check = test::RunCommand("qpdf --check '" + path + "' 2>&1");
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  EXPECT_EQ(check.find("ERROR"), std::string::npos) << check;
  return test::PageAnnotations(path);
}

// Pages whose Annots is one indirect array shared with other pages or with
// a field's Kids (which nothing has read yet): a note added to some of them
// shows on those alone, once each, and every page keeps the notes it had.
// A page whose array others still share takes a direct copy; the last one
// left with the array, and a page whose array is its own, add to it.
TEST_F(AnnotsTest, PagesSharingAnAnnotsArrayEachGetTheirOwnNote) {
  // In each expected listing, a page that received the note shows x once. For example, in "three
  // pages, all", pages 1 and 2 take direct copies, and page 3, the last holder of the shared
  // array, adds x to that array itself.
  const struct {
    const char* name;
    std::string file;
    std::vector<uint32_t> pages;
    const char* expected;
  } cases[] = {
      {"two pages, the first", test::PagesSharingAnnots(2), {0}, "1 a b x\n2* a b\n"},
      {"two pages, the second", test::PagesSharingAnnots(2), {1}, "1* a b\n2 a b x\n"},
      {"two pages, both", test::PagesSharingAnnots(2), {0, 1}, "1 a b x\n2* a b x\n"},
      {"three pages, the first", test::PagesSharingAnnots(3), {0}, "1 a b x\n2* a b\n3* a b\n"},
      {"three pages, all", test::PagesSharingAnnots(3), {0, 1, 2},
       "1 a b x\n2 a b x\n3* a b x\n"},
      {"three pages, the last two", test::PagesSharingAnnots(3), {1, 2},
       "1* a b\n2 a b x\n3 a b x\n"},
      {"three pages, the last first", test::PagesSharingAnnots(3), {2, 0},
       "1 a b x\n2* a b\n3 a b x\n"},
      {"a page and a field's Kids", test::PageSharingAnnotsWithAField(), {0, 1},
       "1 w1 w2 x\n2* c x\nfield g: w1 w2\n"},
  };
  // Each case is saved by one of the three writers, in turn.
  size_t index = 0;
  for (const auto& c : cases) {
    // Case i is saved by kWriters[i mod size]; index is only incremented afterwards, when the file
    // name is built, so the first case uses the first writer.
    const test::Writer& writer = test::kWriters[index % std::size(test::kWriters)];
    SCOPED_TRACE(std::string(c.name) + ", " + writer.name);
    EngineDocument* opened =
        DocOpenMemory(context, c.file.data(), static_cast<uint32_t>(c.file.size()));
    for (uint32_t page : c.pages) {
      // Naming each note x gives it the label the listing shows, so a duplicate or a note on the
      // wrong page changes the text.
      AnnotSetName(AnnotNewText(opened, page, Rect{10, 10, 30, 30}, "", 0, 0, 0), "x", 1);
    }
    const std::string path = scratch.File(std::to_string(++index) + ".pdf");
    EXPECT_EQ(SavedAnnotations(opened, writer, path), c.expected);
    DocFree(opened);
  }
}

// A save renumbers the objects: what was counted before it no longer
// names them, and the pages still sharing the array after it still do.
TEST_F(AnnotsTest, PagesStillSharingAfterASaveGetTheirOwnNote) {
  const std::string file = test::PagesSharingAnnots(3);
  EngineDocument* opened = DocOpenMemory(context, file.data(), static_cast<uint32_t>(file.size()));
  // The first note gives page 1 its own copy, and the save then renumbers every object.
  AnnotSetName(AnnotNewText(opened, 0, Rect{10, 10, 30, 30}, "", 0, 0, 0), "x", 1);
  SavedAnnotations(opened, test::kWriters[0], scratch.File("first.pdf"));
  // Page 2 is added to after the renumbering, yet must still take its own copy, because page 3
  // still shares the array; the expected text shows y on page 2 alone.
  AnnotSetName(AnnotNewText(opened, 1, Rect{10, 10, 30, 30}, "", 0, 0, 0), "y", 1);
  EXPECT_EQ(SavedAnnotations(opened, test::kWriters[0], scratch.File("second.pdf")),
            "1 a b x\n2 a b y\n3* a b\n");
  DocFree(opened);
}

// Stamp 14 writes no Name. Removing Contents and Rect then leaves only Type and Subtype, so the
// written text shows each setter's entry in the order of the calls.
TEST_F(AnnotsTest, SettersWriteTheCommonEntries) {
  CosObject* annotation = AnnotNewStamp(document, 0, Rect{}, "", 0, 14);
  CosDictRemove(annotation, Name("Contents"));
  CosDictRemove(annotation, Name("Rect"));
  CosObject* appearance = CosNewStream(document, 1, 1);
  CosObject* action = ActionNewNamed(document, 0);
  CosObject* dash = CosNewArray(document, 0, 2);
  CosArrayAppend(dash, CosNewInteger(document, 0, 3));
  AnnotSetFlags(annotation, 4);
  AnnotSetAppearance(annotation, 1, appearance);
  // A second appearance kind pointing at the same stream adds a second entry to the same AP
  // dictionary, and both entries are references to one object.
  AnnotSetAppearance(annotation, 9, appearance);
  AnnotSetTitle(annotation, "Me", 2);
  AnnotSetName(annotation, "id", 2);
  // Only the number of components given is written, so the fourth value of a three-component
  // colour is ignored.
  AnnotSetColor(annotation, DeviceColor{3, {1, 0.5, 0, 0}});
  AnnotSetAction(annotation, action);
  // A dash array turns the style into /D with the array in D, and the width 2.5 is written as W
  // inside a BS dictionary.
  AnnotSetBorder(annotation, 1, dash, 2.5);
  EXPECT_EQ(test::WrittenText(annotation),
            "<</Type/Annot/Subtype/Stamp/F 4/AP<</R " + Ref(appearance) + "/N " + Ref(appearance) +
                ">>/T(Me)/NM(id)/C[ 1 0.5 0]/A " + Ref(action) +
                "/BS<</Type/Border/W 2.5/S/D/D[ 3]>>>>");
  // The real-valued variant stores F as a real even for a whole number, which the kind check
  // confirms.
  AnnotSetFlagsReal(annotation, 4.0);
  EXPECT_EQ(CosGetKind(CosDictGet(annotation, Name("F"))), kCosReal);
  // Style 7 with no dash writes /S/S and no D entry; the new BS fully replaces the earlier one.
  AnnotSetBorder(annotation, 7, nullptr, 1);
  EXPECT_EQ(test::WrittenText(CosDictGet(annotation, Name("BS"))), "<</Type/Border/W 1/S/S>>");

  const DeviceColor gray{1, {0.5, 0, 0, 0}};
  // A one-component colour is refused with kCannotUseColorDevice.
  EXPECT_EQ(RaisedBy(context, [&] { AnnotSetColorByRef(annotation, &gray); }),
            err::kCannotUseColorDevice);
  CosObject* number = CosNewInteger(document, 0, 1);
  // The setters refuse any object that is not an annotation dictionary, here an integer, with
  // kInvalidObject.
  EXPECT_EQ(RaisedBy(context, [&] { AnnotSetColor(number, DeviceColor{3, {}}); }),
            err::kInvalidObject);
  CosFree(number);
}

// A URI link added to files of every kind and saved by the writer each
// kind goes to (encrypted ones keeping their security) is listed by
// Poppler over its rectangle, and qpdf finds the files sound.
TEST_F(AnnotsTest, LinksSurviveEveryWriter) {
  // qpdf rewrites one sample into four source forms (classic, object streams, RC4, and linearized
  // AES), so each form reaches the save path it leads to.
  const std::string sample = test::WriteFixture(scratch.path(), "sample.pdf", test::SampleDocument());
  const struct {
    const char* name;
    const char* qpdf;
  } sources[] = {
      {"classic", "--object-streams=disable"},
      {"object streams", "--object-streams=generate"},
      {"RC4", "--allow-weak-crypto --object-streams=disable --encrypt user owner 128 --"},
      {"AES linearized", "--allow-weak-crypto --linearize --encrypt user owner 128 --use-aes=y --"},
  };
  int index = 0;
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    const std::string in = scratch.File("in" + std::to_string(index) + ".pdf");
    const std::string out = scratch.File("out" + std::to_string(index++) + ".pdf");
    test::RunCommand(std::string("qpdf ") + source.qpdf + " " + sample + " " + in);
    EngineDocument* opened = DocOpenFile(context, in.c_str());
    const bool encrypted = DocIsEncrypted(opened);
    // Encrypted sources must be unlocked with the user password before an annotation can be added
    // and saved.
    if (encrypted) {
      ASSERT_EQ(DocCheckPassword(opened, "user"), 1);
    }
    // The address contains UTF-8 bytes, which pdfinfo reports percent-encoded as %C3%A4.
    const std::string address = "https://example.com/st\xc3\xa4mp?x=1";
    CosObject* action =
        ActionNewURI(opened, address.data(), static_cast<uint32_t>(address.size()), 0);
    // The corners are deliberately swapped; the qpdf JSON check below expects [100, 650, 300,
    // 700].
    const Rect rect{300, 700, 100, 650};
    // Page index 1 is the second page, which pdfinfo lists as page 2.
    AnnotNewLinkByRef(opened, 1, &rect, action, 0, 0);
    test::WriteFileBytes(out, test::SaveToString(opened));
    DocFree(opened);

    const std::string password = encrypted ? " --password=user" : "";
    // Sources whose first object is a stream go to the linearized writer.
    const std::string check = test::RunCommand("qpdf --check" + password + " " + out + " 2>&1");
    EXPECT_EQ(check.find("ERROR"), std::string::npos) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    std::string urls;
    for (char c : test::RunCommand("pdfinfo -url" + std::string(encrypted ? " -upw user " : " ") +
                                   out)) {
      // Runs of spaces are collapsed to one, so the match does not depend on pdfinfo's column
      // padding.
      if (c != ' ' || urls.empty() || urls.back() != ' ') urls += c;
    }
    EXPECT_NE(urls.find("\n 2 Annotation https://example.com/st%C3%A4mp?x=1\n"), std::string::npos)
        << urls;
    // The link's rectangle as qpdf reads it: normalised.
    const std::string rects = test::RunCommand(
        "qpdf --json=2 --json-key=qpdf" + password + " " + out +
        " | python3 -c 'import json, sys\n"
        "for key, o in json.load(sys.stdin)[\"qpdf\"][1].items():\n"
        "  v = o.get(\"value\")\n"
        "  if isinstance(v, dict) and v.get(\"/Subtype\") == \"/Link\" and \"/A\" in v:\n"
        "    print(v[\"/Rect\"], v.get(\"/Border\"), v.get(\"/H\"))'");
    // Border 0 and highlight 0 in the call above give the expected [] and /N.
    EXPECT_NE(rects.find("[100, 650, 300, 700] [] /N"), std::string::npos) << rects;
  }
}

// A failure at any allocation while pages sharing an array get their
// notes leaves nothing behind once the document is freed, and no count
// left half made: a note added afterwards still goes to its page alone.
TEST(AnnotsMemoryTest, EveryAllocationFailureIsCleanedUp) {
  const std::string bytes = test::PagesSharingAnnots(2);
  bool succeeded = false;
  // failAt counts up from 1, and each run fails that allocation in a fresh counting context; the
  // loop stops at the first run that completes without any failure.
  for (uint64_t failAt = 1; !succeeded; ++failAt) {
    EngineContext* context = test::CreateCountingContext();
    EngineDocument* document =
        DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The page list is built before failures are armed, so only the allocations made while adding
    // the notes are counted and failed.
    DocBuildPageList(document);
    test::FailAllocation(failAt);
    const ErrorCode code = RaisedBy(context, [&] {
      AnnotNewText(document, 0, Rect{}, "", 0, 0, 0);
      AnnotNewText(document, 1, Rect{}, "", 0, 0, 0);
    });
    // Failing is switched off before the checks, so the recovery call below can allocate freely.
    test::FailAllocation(0);
    ASSERT_TRUE(code == 0 || code == err::kNotEnoughMemory) << failAt;
    succeeded = code == 0;
    if (!succeeded) {
      // Whichever of the two notes went in before the failure, a note added afterwards must
      // succeed, and the two pages must end with distinct Annots arrays.
      ASSERT_EQ(RaisedBy(context, [&] { AnnotNewText(document, 1, Rect{}, "", 0, 0, 0); }), 0u);
      const Atom annots = AtomFromString(context, "Annots");
      EXPECT_NE(CosDictGet(DocGetPageDict(document, 0), annots),
                CosDictGet(DocGetPageDict(document, 1), annots))
          << failAt;
    }
    DocFree(document);
    DestroyEngineContext(context);
    // The document and the context are freed first, so any live block counted here is a leak from
    // the failed run.
    ASSERT_EQ(test::LiveBlocks(), 0) << "allocation " << failAt;
  }
}

}  // namespace
}  // namespace tavex
