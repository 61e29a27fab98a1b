/*
 * Checks the document's cross-reference table: how entries are registered, freed and trimmed,
 * which objects garbage collection keeps, and how renumbering rewrites references. It also checks
 * how files using xref streams, object streams and incremental updates load. The Open helper keeps
 * the file bytes in source_ while the document is open and expects opening to raise nothing. Each
 * failure checked therefore comes from a later load of a single object.
 */
#include <string>

#include "engine/core/document/document.h"
#include "engine/core/objects/xref.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::WrittenText;

class XrefTest : public test::DocumentTest {
 protected:
  EngineDocument* Open(const std::string& bytes) {
    source_ = bytes;
    EngineDocument* loaded = nullptr;
    // If opening raises, loaded stays nullptr and the code is reported, so callers ASSERT on the
    // result before using it.
    const ErrorCode code = RaisedBy(context, [&] {
      loaded = DocOpenMemory(context, source_.data(), static_cast<uint32_t>(source_.size()));
    });
    EXPECT_EQ(code, 0u);
    return loaded;
  }
  std::string source_;
};

TEST_F(XrefTest, RegisteringAndFreeingEntries) {
  EXPECT_EQ(document->xrefCount, 4u);  // entry 0, catalog, Pages, Info
  // The fixture's document starts with four entries, so the new indirect objects take numbers 4
  // and 5.
  CosObject* a = CosNewInteger(document, 1, 1);
  CosObject* b = CosNewInteger(document, 1, 2);
  EXPECT_EQ(CosGetObjectNumber(a), 4u);
  EXPECT_EQ(CosGetObjectNumber(b), 5u);
  XrefFreeEntry(document, 4);
  // Freeing 4 while 5 is still in use keeps the count at 6. Deleting 5 then leaves 4 and 5 both
  // free at the end, and both are trimmed, bringing the count to 4.
  EXPECT_EQ(document->xrefCount, 6u);  // a free entry inside stays
  XrefDeleteEntry(document, 5);
  EXPECT_EQ(document->xrefCount, 4u);  // the free tail goes
  EXPECT_EQ(document->xrefTable[3].state, kXrefInUse);
  for (uint32_t n = 1; n < 4; ++n) XrefFreeEntry(document, n);
  EXPECT_EQ(document->xrefCount, 1u);  // entry 0 always stays
  // The catalog and Info entries were just freed, so root and info are pointed at the Null object
  // instead.
  document->root = document->info = CosGetNull(document);
}

TEST_F(XrefTest, GarbageCollectionKeepsWhatRootAndInfoReach) {
  CosObject* kept = CosNewDict(document, 1, 0);
  CosObject* dropped = CosNewDict(document, 1, 0);
  // dropped refers only to itself, and kept and the catalog refer to each other, so what stays
  // depends on what root and info reach, not on references alone.
  CosDictPut(dropped, Name("Self"), dropped);  // a cycle nothing reaches
  CosDictPut(document->root, Name("Kept"), kept);
  CosDictPut(kept, Name("Back"), document->root);
  uint32_t live = 0;
  XrefCollectGarbage(document, &live);
  EXPECT_EQ(live, 4u);  // catalog, Pages, Info, kept
  EXPECT_EQ(document->xrefTable[CosGetObjectNumber(kept)].state, kXrefInUse);
  EXPECT_EQ(document->xrefTable[5].state, kXrefFree);

  // Number the live entries 1, 2, ... from the back, and renumber.
  uint32_t next = 1;
  std::vector<uint32_t> newNumbers(document->xrefCount, 0);
  // Walking down from 5: 5 is free, kept (4) becomes 1, Info 2, Pages 3 and the catalog 4, as the
  // checks below expect.
  for (uint32_t n = document->xrefCount; n-- > 1;) {
    newNumbers[n] = document->xrefTable[n].state == kXrefFree ? 0x7FFFFFFF : next++;
  }
  XrefRenumber(document, newNumbers.data());
  // After renumbering, the highest live number is 4, so trimming drops the free slot and leaves
  // five entries.
  DocTrimXref(document);
  EXPECT_EQ(document->xrefCount, 5u);
  EXPECT_EQ(CosGetObjectNumber(kept), 1u);
  EXPECT_EQ(CosGetObjectNumber(document->root), 4u);
  EXPECT_EQ(WrittenText(document->root), "<</Type/Catalog/Pages 3 0 R/Kept 1 0 R>>");
  EXPECT_EQ(WrittenText(kept), "<</Back 4 0 R>>");
  uint32_t count = 0;
  CosCountReferences(document, count, 4);
  EXPECT_EQ(count, 1u);
}

// Object 4's Length points at object 4 itself. Loading it raises instead of recursing, and the
// entry is left unloaded.
TEST_F(XrefTest, SelfReferringLengthDoesNotRecurse) {
  test::PdfBuild build = test::OnePageDocument("q Q");
  build.objects[3].body = "<< /Length 4 0 R >>\nstream\nq Q\nendstream";
  EngineDocument* loaded = Open(test::BuildPdf(build));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(RaisedBy(context, [&] { CosLoadIndirect(loaded, 4); }), 0x1000eu);
  EXPECT_FALSE(loaded->xrefTable[4].loaded);
  DocFree(loaded);
}

TEST_F(XrefTest, ObjectStreamMembersComeFromTheirOwnStreamOnly) {
  test::PdfBuild build;
  build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                   {2, "<< /Type /Pages /Kids [] /Count 0 >>"}};
  // Object 5 lists itself and object 6; object 7 claims to be in stream 9.
  const std::string file = test::BuildXrefStreamPdf(
      build, {{5, {{6, "(six)"}, {5, "(not me)"}, {0, "(zero)"}}},
              {9, {{7, "(seven)"}}}});
  EngineDocument* loaded = Open(file);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(WrittenText(CosLoadIndirect(loaded, 6)), "(six)");
  // Object 5 lists itself as a member, yet loading 5 gives neither the stream nor its (not me)
  // entry, only Null. Object 7 still loads from stream 9, as its table entry says.
  EXPECT_EQ(CosLoadIndirect(loaded, 5), CosGetNull(loaded));  // the stream itself is gone
  EXPECT_EQ(loaded->xrefTable[5].generation, 65535);
  EXPECT_EQ(WrittenText(CosLoadIndirect(loaded, 7)), "(seven)");
  DocFree(loaded);
}

TEST_F(XrefTest, ANewerRevisionIsNotUndoneByAnOlderObjectStream) {
  test::PdfBuild build;
  build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                   {2, "<< /Type /Pages /Kids [] /Count 0 >>"}};
  std::string file = test::BuildXrefStreamPdf(build, {{5, {{6, "(old six)"}, {7, "(old seven)"}}}});
  // An update replaces 6 in a classic section and deletes 7.
  const size_t previous = std::stoul(file.substr(file.rfind("startxref") + 10));
  const size_t six = file.size();
  file += "6 0 obj\n(new six)\nendobj\n";
  const size_t xref = file.size();
  char rows[96];
  // One subsection starting at 6 with two rows: 6 in use at the new offset, padded to ten digits,
  // and 7 free.
  std::snprintf(rows, sizeof rows, "xref\n6 2\n%010zu 00000 n \n0000000000 00001 f \n", six);
  file += rows;
  // Prev links this classic section to the earlier xref stream, and the newer rows win over the
  // object stream's copies of 6 and 7.
  file += "trailer\n<< /Size 9 /Root 1 0 R /Prev " + std::to_string(previous) +
          " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  EngineDocument* loaded = Open(file);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(WrittenText(CosLoadIndirect(loaded, 6)), "(new six)");
  EXPECT_EQ(CosLoadIndirect(loaded, 7), CosGetNull(loaded));
  DocFree(loaded);
}

// Each header pairs N and First over data holding one member, 6. The raised code is checked when 6
// is loaded: negative, zero, oversized or too-many values give one code, and a non-numeric offset
// gives another.
TEST_F(XrefTest, ObjectStreamHeadersAreChecked) {
  const struct {
    const char* dict;
    const char* data;
    ErrorCode code;
  } cases[] = {
      {"/N -1 /First 4", "6 0 (x)", 0x10021},
      {"/N 0 /First -4", "6 0 (x)", 0x10021},
      {"/N 1 /First 0", "6 0 (x)", 0x10021},
      {"/N 1 /First -4", "6 0 (x)", 0x10021},
      {"/N 1 /First 400", "6 0 (x)", 0x10021},
      {"/N 100000 /First 4", "6 0 (x)", 0x10021},
      {"/N 1 /First 4", "6 x (x)", 0x10022},
  };
  for (const auto& c : cases) {
    test::PdfBuild build;
    build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [] /Count 0 >>"}};
    const std::string file =
        test::BuildXrefStreamPdf(build, {{5, {{6, "(x)"}}, c.dict, c.data}});
    EngineDocument* loaded = Open(file);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(RaisedBy(context, [&] { CosLoadIndirect(loaded, 6); }), c.code) << c.dict;
    DocFree(loaded);
  }
}

// An object stream whose N is 0 holds nothing, whatever its data and First
// say: an object the table places in it is null, and the stream stays the
// stream it is, reached by its number.
TEST_F(XrefTest, AnObjectStreamListingNothingHoldsNothing) {
  // With N 0, neither First nor the data changes the outcome, so all three values give the same
  // result.
  for (const char* first : {"/First 0", "/First 4", "/First 400"}) {
    SCOPED_TRACE(first);
    test::PdfBuild build;
    build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [] /Count 0 >>"}};
    const std::string file = test::BuildXrefStreamPdf(
        build, {{5, {{6, "(x)"}}, std::string("/N 0 ") + first, "6 0 (x)"}});
    EngineDocument* loaded = Open(file);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(CosLoadIndirect(loaded, 6), CosGetNull(loaded));
    CosObject* stream = CosLoadIndirect(loaded, 5);
    // The stream keeps its kind, its N and its in-use entry, so reading the empty member does not
    // discard it.
    ASSERT_EQ(stream->kind, kCosStream);
    EXPECT_EQ(CosGetInteger(CosDictGet(stream, AtomFromString(context, "N"))), 0);
    EXPECT_EQ(loaded->xrefTable[5].state, kXrefInUse);
    DocFree(loaded);
  }
}

}  // namespace
}  // namespace tavex
