/*
 * Checks the destination and action builders of a two-page document by comparing each object's
 * serialized text from test::WrittenText, and whether it was made indirect. Named destinations are
 * stored in the catalog's Names/Dests name tree, looked up again with NameTreeFind, then saved and
 * listed by an external command-line tool to confirm that other readers see them. Later tests
 * append fields and annotations to existing actions and chain actions through Next. Failing calls
 * are checked through RaisedBy, which returns the error code raised.
 */
#include "engine/core/document/actions.h"

#include <functional>
#include <string>

#include "engine/core/document/name_tree.h"
#include "engine/core/document/page_list.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::RaisedBy;

class ActionsTest : public test::DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    // Two pages make 0 and 1 the only valid page indices, so page 2 is out of bounds below.
    DocAppendPage(document, 612, 792);
    DocAppendPage(document, 612, 792);
  }
  std::string PageRef(uint32_t page) {
    // A page reference is written as its object number, generation 0 and R.
    return std::to_string(DocGetPageDict(document, page)->number) + " 0 R";
  }
};

TEST_F(ActionsTest, DestinationsByKind) {
  const struct {
    DestinationSpec spec;
    uint8_t remote;
    std::string text;
  } cases[] = {
      {{kDestXyz, 1, {10, 20.5, 1.5, 0}}, 0, "[ " + PageRef(1) + "/XYZ 10 20.5 1.5]"},
      {{kDestFit, 0, {}}, 0, "[ " + PageRef(0) + "/Fit]"},
      {{kDestFitH, 0, {700}}, 0, "[ " + PageRef(0) + "/FitH 700]"},
      {{kDestFitV, 0, {30}}, 0, "[ " + PageRef(0) + "/FitV 30]"},
      {{kDestFitR, 0, {1, 2, 3, 4}}, 0, "[ " + PageRef(0) + "/FitR 1 2 3 4]"},
      {{kDestFitB, 0, {}}, 0, "[ " + PageRef(0) + "/FitB]"},
      {{kDestFitBH, 0, {5}}, 0, "[ " + PageRef(0) + "/FitBH 5]"},
      {{kDestFitBV, 0, {6}}, 0, "[ " + PageRef(0) + "/FitBV 6]"},
      {{9, 0, {}}, 0, "[ " + PageRef(0) + "/FitB]"},
      {{kDestFit, 12, {}}, 1, "[ 12/Fit]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // DestNew returns a direct object, so the test frees it itself.
    CosObject* destination = DestNew(document, c.remote, 0, c.spec);
    EXPECT_EQ(test::WrittenText(destination), c.text);
    EXPECT_FALSE(CosIsIndirect(destination));
    CosFree(destination);
  }
  // DestNewByRef builds the same array as an indirect object.
  CosObject* indirect = DestNewByRef(document, &cases[1].spec, 0, 1);
  EXPECT_TRUE(CosIsIndirect(indirect));
  EXPECT_EQ(test::WrittenText(indirect), cases[1].text);
  const DestinationSpec beyond{kDestFit, 2, {}};
  EXPECT_EQ(RaisedBy(context, [&] { DestNew(document, 0, 0, beyond); }), err::kOutOfBound);
  // A destination by name is written as a literal string.
  CosObject* name = DestNewByName(document, "chapter", 7, 0);
  EXPECT_EQ(test::WrittenText(name), "(chapter)");
  CosFree(name);
}

TEST_F(ActionsTest, NamedDestinationsReplaceTheirNamesakes) {
  DestNewNamed(document, "intro", 5, DestinationSpec{kDestFit, 0, {}});
  DestNewNamed(document, "end", 3, DestinationSpec{kDestFitH, 1, {100}});
  // Reusing "intro" must replace the first entry, so the lookup below finds FitV on page 1.
  DestNewNamed(document, "intro", 5, DestinationSpec{kDestFitV, 1, {7}});
  CosObject* names = CosDictGet(document->root, Name("Names"));
  ASSERT_TRUE(CosIsIndirect(names));
  CosObject* dests = CosDictGet(names, Name("Dests"));
  ASSERT_TRUE(CosIsIndirect(dests));
  CosObject* intro = NameTreeFind(document, dests, reinterpret_cast<const uint8_t*>("intro"), 5);
  // The tree holds a reference; the loaded object's D entry carries the destination array.
  EXPECT_EQ(test::WrittenText(CosDictGet(CosLoadIndirect(document, intro->reference.number),
                                         Name("D"))),
            "[ " + PageRef(1) + "/FitV 7]");

  test::ScratchDir scratch;
  const std::string path = scratch.File("dests.pdf");
  test::WriteFileBytes(path, test::SaveToString(document));
  std::string listed;
  for (char c : test::RunCommand("pdfinfo -dests " + path)) {
    // Runs of spaces in the tool's output are collapsed to one, so the bracketed forms match
    // whatever column padding it uses.
    if (c != ' ' || listed.empty() || listed.back() != ' ') listed += c;
  }
  EXPECT_NE(listed.find("\"end\""), std::string::npos) << listed;
  EXPECT_NE(listed.find("\"intro\""), std::string::npos) << listed;
  EXPECT_NE(listed.find("[ FitV 7 ]"), std::string::npos) << listed;
  EXPECT_NE(listed.find("[ FitH 100 ]"), std::string::npos) << listed;
}

TEST_F(ActionsTest, ActionDictionariesByKind) {
  // An indirect dictionary passed as the thread object; its reference appears in the
  // thread-by-object case.
  CosObject* thread = CosNewDict(document, 1, 1);
  const std::string threadRef = std::to_string(thread->number) + " 0 R";
  const struct {
    const char* name;
    std::function<CosObject*()> make;
    std::string text;
  } cases[] = {
      {"GoTo", [&] { return ActionNewGoTo(document, DestNewByName(document, "a", 1, 0)); },
       "<</S/GoTo/D(a)>>"},
      {"GoToR",
       [&] {
         // The final flag 1 becomes /NewWindow true; the Launch case passes 0 and gets false.
         return ActionNewGoToRemote(document, "b.pdf", 5,
                                    DestNew(document, 1, 0, DestinationSpec{kDestFit, 3, {}}), 1);
       },
       "<</S/GoToR/F(b.pdf)/D[ 3/Fit]/NewWindow true>>"},
      {"Launch", [&] { return ActionNewLaunch(document, "run.exe", nullptr, "open", "-x", 0); },
       "<</S/Launch/NewWindow false/Win<</F(run.exe)/O(open)/P(-x)>>>>"},
      {"Thread by object", [&] {
         return ActionNewThread(document, nullptr, 0, kThreadByObject, thread, 0, nullptr, 0,
                                kThreadByIndex, nullptr, 2);
       },
       "<</S/Thread/D " + threadRef + "/B 2>>"},
      {"Thread in another file", [&] {
         return ActionNewThread(document, "t.pdf", 5, kThreadByTitle, nullptr, 0, "Story", 5, 9,
                                nullptr, 0);
       },
       "<</S/Thread/F(t.pdf)/D(Story)>>"},
      {"URI", [&] { return ActionNewURI(document, "http://a.example/x?q=1", 22, 0); },
       "<</S/URI/URI(http://a.example/x?q=1)/IsMap false>>"},
      {"URI outside ASCII", [&] {
         // Bytes outside ASCII are percent-encoded one UTF-8 byte at a time, with upper-case hex
         // digits.
         const std::string typed = "http://b\xc3\xa4r.de/\xe2\x82\xac";
         return ActionNewURI(document, typed.data(), static_cast<uint32_t>(typed.size()), 1);
       },
       "<</S/URI/URI(http://b%C3%A4r.de/%E2%82%AC)/IsMap true>>"},
      {"URI with characters a URI may not hold", [&] {
         // Space, quote, brackets, DEL and tab are percent-encoded. A well-formed %20 stays as it
         // is, while the broken "%2x" and the trailing lone "%" have their '%' encoded as %25.
         const std::string typed = "www.example.org/a b\"<>\\^`{|}\t\x7f%20%2x%";
         return ActionNewURI(document, typed.data(), static_cast<uint32_t>(typed.size()), 0);
       },
       "<</S/URI/URI(www.example.org/a%20b%22%3C%3E%5C%5E%60%7B%7C%7D%09%7F%20%252x%25)"
       "/IsMap false>>"},
      {"URI keeps every reserved character", [&] {
         // Reserved URI characters stay as they are; the parentheses gain backslashes only from
         // literal string escaping.
         const std::string typed = "http://u:p@h.example:8/a-b._~/?q=[1]&r=!$'()*+,;#f";
         return ActionNewURI(document, typed.data(), static_cast<uint32_t>(typed.size()), 0);
       },
       "<</S/URI/URI(http://u:p@h.example:8/a-b._~/?q=[1]&r=!$'\\(\\)*+,;#f)/IsMap false>>"},
      {"Hide", [&] { return ActionNewHide(document, 1); }, "<</S/Hide/T[ ]/H true>>"},
      {"Named", [&] { return ActionNewNamed(document, 2); }, "<</S/Named/N/FirstPage>>"},
      {"Named beyond the list", [&] { return ActionNewNamed(document, 4); }, "<</S/Named>>"},
      {"SubmitForm", [&] { return ActionNewSubmitForm(document, "http://s", 8, 4); },
       "<</S/SubmitForm/F(http://s)/Fields[ ]/Flags 4>>"},
      {"ResetForm", [&] { return ActionNewResetForm(document, 1); },
       "<</S/ResetForm/Flags 1>>"},
      {"ResetForm without exclusion", [&] { return ActionNewResetForm(document, 0); },
       "<</S/ResetForm>>"},
      {"ImportData", [&] { return ActionNewImportData(document, "d.fdf", 5); },
       "<</S/ImportData/F<</Type/Filespec/F(d.fdf)>>>>"},
      {"JavaScript", [&] { return ActionNewJavaScript(document, "app.alert(1)", 12); },
       "<</S/JavaScript/JS(app.alert\\(1\\))>>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CosObject* action = c.make();
    EXPECT_TRUE(CosIsIndirect(action));
    EXPECT_EQ(test::WrittenText(action), c.text);
  }
  // This mix of arguments raises kInvalidHandleUsing instead of building an action.
  EXPECT_EQ(RaisedBy(context,
                     [&] {
                       ActionNewThread(document, "t.pdf", 5, kThreadByIndex, nullptr, 1, nullptr,
                                       0, kThreadByObject, thread, 0);
                     }),
            err::kInvalidHandleUsing);
}

TEST_F(ActionsTest, TargetsAndChains) {
  CosObject* submit = ActionNewSubmitForm(document, "u", 1, 0);
  // The submit and reset helpers each append to their action's Fields array.
  ActionSubmitAddField(submit, "name", 4);
  EXPECT_EQ(test::WrittenText(CosDictGet(submit, Name("Fields"))), "[ (name)]");
  CosObject* reset = ActionNewResetForm(document, 0);
  ActionResetAddField(reset, "a", 1);
  EXPECT_EQ(test::WrittenText(CosDictGet(reset, Name("Fields"))), "[ (a)]");

  CosObject* hide = ActionNewHide(document, 1);
  // A T holding a single string is turned into an array with the old entry first and the new
  // annotation after it.
  CosDictPut(hide, Name("T"), CosNewString(document, 0, "old", 3));
  CosObject* annotation = CosNewDict(document, 1, 1);
  ActionHideAddAnnot(hide, annotation);
  const std::string annotRef = std::to_string(annotation->number) + " 0 R";
  EXPECT_EQ(test::WrittenText(CosDictGet(hide, Name("T"))), "[ (old) " + annotRef + "]");
  // A T holding an indirect annotation is wrapped in the same way, but a direct dictionary there
  // raises kInvalidObject.
  CosDictPut(hide, Name("T"), annotation);
  ActionHideAddField(hide, "f", 1);
  EXPECT_EQ(test::WrittenText(CosDictGet(hide, Name("T"))), "[ " + annotRef + "(f)]");
  CosDictPut(hide, Name("T"), CosNewDict(document, 0, 0));
  EXPECT_EQ(RaisedBy(context, [&] { ActionHideAddField(hide, "g", 1); }), err::kInvalidObject);
  // The submit helper used on a reset action raises kNotCompatibleAction.
  EXPECT_EQ(RaisedBy(context, [&] { ActionSubmitAddField(reset, "g", 1); }),
            err::kNotCompatibleAction);

  CosObject* first = ActionNewNamed(document, 0);
  CosObject* chain[3] = {ActionNewNamed(document, 1), ActionNewNamed(document, 2),
                         ActionNewNamed(document, 3)};
  for (CosObject* next : chain) ActionAppendNext(first, next);
  // The first chained action appears inline in Next and the later ones as references.
  EXPECT_EQ(test::WrittenText(CosDictGet(first, Name("Next"))),
            "[ <</S/Named/N/PrevPage>> " + std::to_string(chain[1]->number) + " 0 R " +
                std::to_string(chain[2]->number) + " 0 R]");
}

}  // namespace
}  // namespace tavex
