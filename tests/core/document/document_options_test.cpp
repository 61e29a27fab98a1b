/*
 * Tests the document-level settings of an EngineDocument. It covers the objects a fresh document
 * starts with, the save and image flags, how turning on object streams raises the minor version,
 * Info entries read and written by index, and the measuring context. Each test uses the shared
 * fixture's document and context. The Info helper turns DocGetInfo's pointer and length into a
 * string, so an absent entry compares as text. The new document is also written out and checked
 * with qpdf, so its catalog, page tree and trailer must read correctly outside the engine.
 */
#include <string>

#include "engine/core/document/document.h"
#include "engine/core/base/measure_context.h"
#include "support/classic_file.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

using test::RaisedBy;

class DocumentOptionsTest : public test::DocumentTest {
 protected:
  std::string Info(EngineDocument* doc, int32_t key) {
    uint32_t length = 99;
    const uint8_t* bytes = DocGetInfo(doc, key, length);
    if (!bytes) return length == 0 ? "<none>" : "<bad length>";
    // The string is built from the returned length, not from a terminator, so embedded zero bytes
    // survive, as the Title case in InfoEntriesByIndex needs.
    return std::string(reinterpret_cast<const char*>(bytes), length);
  }
};

// Pins the three objects a new document starts with: catalog 1, an empty Pages node 2, and Info 3
// holding only the default Producer. With object 0 that gives four cross-reference entries. Also
// pins the default options: minor version 3, linearized and compacted saves, no object streams,
// and JPEG quality 65.
TEST_F(DocumentOptionsTest, NewDocumentsHoldCatalogPagesAndInfo) {
  EXPECT_EQ(DocGetMinorVersion(document), 3);
  EXPECT_EQ(DocGetRoot(document), CosLoadIndirect(document, 1));
  EXPECT_EQ(test::WrittenText(CosLoadIndirect(document, 1)), "<</Type/Catalog/Pages 2 0 R>>");
  EXPECT_EQ(test::WrittenText(CosLoadIndirect(document, 2)), "<</Type/Pages/Kids[ ]/Count 0>>");
  EXPECT_EQ(test::WrittenText(CosLoadIndirect(document, 3)), "<</Producer(TavexPDF Engine 2.x)>>");
  EXPECT_EQ(document->info, CosLoadIndirect(document, 3));
  EXPECT_EQ(document->xrefCount, 4u);
  EXPECT_EQ(DocIsEncrypted(document), 0);
  // DocIsEncrypted accepts null and answers 0 instead of raising.
  EXPECT_EQ(DocIsEncrypted(nullptr), 0);
  EXPECT_EQ(document->saveLinearized, 1);
  EXPECT_EQ(document->compactOnSave, 1);
  EXPECT_EQ(document->objectStreams, 0);
  EXPECT_EQ(document->jpegQuality, 65);

  test::ScratchDir scratch;
  const std::string path =
      test::WriteFixture(scratch.path(), "new.pdf", test::WriteClassicFile(document));
  // pdfinfo refuses a document without pages; qpdf reads it.
  const std::string check = test::RunCommand("qpdf --check " + path);
  EXPECT_NE(check.find("PDF Version: 1.3\n"), std::string::npos) << check;
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  // Size 4 in the written trailer agrees with the xrefCount of 4 checked above.
  EXPECT_EQ(test::RunCommand("qpdf --show-object=trailer " + path), "<< /Info 3 0 R /Root 1 0 R /Size 4 >>\n");
  EXPECT_EQ(test::RunCommand("qpdf --show-object=3 " + path), "<< /Producer (TavexPDF Engine 2.x) >>\n");
  EXPECT_EQ(test::RunCommand("qpdf --show-npages " + path), "0\n");
}

// Each case sets the version directly and then the flag. Turning object streams on raises 3 to 5
// and leaves 5 or 6 alone, while turning them off leaves every version as it was.
TEST_F(DocumentOptionsTest, ObjectStreamsNeedVersionFive) {
  const struct {
    int32_t before;
    uint8_t flag;
    int32_t after;
  } cases[] = {{3, 1, 5}, {6, 1, 6}, {5, 1, 5}, {3, 0, 3}, {6, 0, 6}};
  for (const auto& c : cases) {
    document->minorVersion = c.before;
    DocSetObjectStreams(document, c.flag);
    // int{c.flag} makes a failure print the flag as a number rather than as a raw character.
    EXPECT_EQ(DocGetMinorVersion(document), c.after) << c.before << " " << int{c.flag};
    EXPECT_EQ(document->objectStreams, c.flag);
  }
  // Clearing the flag afterwards keeps the raised version.
  document->minorVersion = 3;
  // Flag 7 is nonzero and turns streams on, so 3 becomes 5; clearing the flag afterwards does not
  // lower it.
  DocSetObjectStreams(document, 7);
  DocSetObjectStreams(document, 0);
  EXPECT_EQ(DocGetMinorVersion(document), 5);
  // DocRequireMinorVersion only raises the version: asking for 4 keeps 5, and asking for 7 gives
  // 7.
  DocRequireMinorVersion(document, 4);
  EXPECT_EQ(DocGetMinorVersion(document), 5);
  DocRequireMinorVersion(document, 7);
  EXPECT_EQ(DocGetMinorVersion(document), 7);
}

// The nonzero inputs 2 and 255 read back as 1. JPEG quality is accepted at 0, 100 and 42. The
// values -1, 101 and 256 raise kInvalidJpegQuality.
TEST_F(DocumentOptionsTest, FlagsAndJpegQuality) {
  DocSetLinearized(document, 0);
  DocSetCompactOnSave(document, 0);
  DocSetColorCompression(document, 2);
  DocSetMonoCompression(document, 1);
  DocSetOpenAfterSave(document, 255);
  EXPECT_EQ(document->saveLinearized, 0);
  EXPECT_EQ(document->compactOnSave, 0);
  EXPECT_EQ(document->colorImagesDct, 1);
  EXPECT_EQ(document->monoImagesJbig2, 1);
  EXPECT_EQ(document->openAfterSave, 1);
  for (int32_t quality : {0, 100, 42}) {
    DocSetJpegQuality(document, quality);
    EXPECT_EQ(document->jpegQuality, quality);
  }
  for (int32_t quality : {-1, 101, 256}) {
    EXPECT_EQ(RaisedBy(context, [&] { DocSetJpegQuality(document, quality); }),
              err::kInvalidJpegQuality);
    // The accepting loop ended on 42, so each rejected value must leave that quality in place.
    EXPECT_EQ(document->jpegQuality, 42);
  }
}

// Indexes outside the known set (8 and -1) read as absent, and setting index 8 adds nothing to the
// written dictionary. A second ModDate replaces the first, and it is stored as given even though
// it is not a date string.
TEST_F(DocumentOptionsTest, InfoEntriesByIndex) {
  EXPECT_EQ(Info(document, kInfoProducer), "TavexPDF Engine 2.x");
  EXPECT_EQ(Info(document, kInfoTitle), "<none>");
  EXPECT_EQ(Info(document, 8), "<none>");
  EXPECT_EQ(Info(document, -1), "<none>");
  // The explicit length of 8 keeps the embedded zero byte; built from the literal alone, the
  // string would stop there.
  const std::string title("T\0itle \xe9", 8);
  DocSetInfo(document, kInfoTitle, title.data(), static_cast<uint32_t>(title.size()));
  DocSetInfo(document, kInfoModDate, "D:2024", 6);
  DocSetInfo(document, kInfoModDate, "not a date", 10);
  DocSetInfo(document, 8, "x", 1);
  EXPECT_EQ(Info(document, kInfoTitle), title);
  EXPECT_EQ(Info(document, kInfoModDate), "not a date");
  // Entries follow Producer in the order they were first set. The zero byte is written escaped as
  // \000, and the high byte is written raw.
  EXPECT_EQ(test::WrittenText(document->info),
            "<</Producer(TavexPDF Engine 2.x)/Title(T\\000itle \xe9)/ModDate(not a date)>>");
}

// The trailer's Info is an indirect dictionary, a direct dictionary, a reference to an array, or
// missing. Title is followed through reference 5 to its string. Author is the integer 7 rather
// than a string, so it reads as absent.
TEST_F(DocumentOptionsTest, LoadedInfoIsReadThroughReferences) {
  const struct {
    const char* trailer;
    const char* title;
  } cases[] = {
      {"/Info 3 0 R", "Referenced"},
      // Written in the trailer itself: read all the same.
      {"/Info << /Title (Direct) >>", "Direct"},
      {"/Info 4 0 R", "<none>"},
      {"", "<none>"},
  };
  for (const auto& c : cases) {
    test::PdfBuild build;
    build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                     {3, "<< /Title 5 0 R /Author 7 >>"},
                     {4, "[(Not a dictionary)]"},
                     {5, "(Referenced)"}};
    build.trailerExtra = c.trailer;
    const std::string bytes = test::BuildPdf(build);
    EngineDocument* loaded =
        DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(Info(loaded, kInfoTitle), c.title) << c.trailer;
    EXPECT_EQ(Info(loaded, kInfoAuthor), "<none>") << c.trailer;
    // Every built file is expected to load as minor version 4, whatever its trailer holds.
    EXPECT_EQ(DocGetMinorVersion(loaded), 4);
    // Without an Info dictionary, setting an entry makes one.
    DocSetInfo(loaded, kInfoSubject, "S", 1);
    EXPECT_EQ(Info(loaded, kInfoSubject), "S") << c.trailer;
    // Only the cases without a usable Info dictionary get a new one from DocSetInfo, and that new
    // one also carries the default Producer.
    if (std::string(c.title) == "<none>") {
      EXPECT_EQ(Info(loaded, kInfoProducer), "TavexPDF Engine 2.x") << c.trailer;
    }
    // Even an Info written directly in the trailer ends up indirect once an entry has been set.
    EXPECT_TRUE(CosIsIndirect(loaded->info)) << c.trailer;
    DocFree(loaded);
  }
}

// A new document owns a measuring context at the screen default. DocSetMeasureDC copies the
// caller's values rather than keeping the pointer. A zero or negative resolution raises
// kOutOfBound and keeps the previous values. Passing null returns to the screen context at 96.
TEST_F(DocumentOptionsTest, MeasuringDeviceIsTheDocumentsOwn) {
  ASSERT_NE(document->measureDC, nullptr);
  EXPECT_EQ(document->measureDC->pixelsPerInchX, kDefaultPixelsPerInch);
  EXPECT_EQ(document->measureDC->pixelsPerInchY, 96);
  EXPECT_EQ(document->measureDCFromScreen, 1);

  MeasureContext printer{600, 300};
  DocSetMeasureDC(document, &printer);
  // Editing the caller's struct after the call must not reach the document's context.
  printer.pixelsPerInchX = 1;
  EXPECT_EQ(document->measureDC->pixelsPerInchX, 600);
  EXPECT_EQ(document->measureDC->pixelsPerInchY, 300);
  EXPECT_EQ(document->measureDCFromScreen, 0);

  // One bad axis each: zero horizontal, then negative vertical.
  for (MeasureContext bad : {MeasureContext{0, 96}, MeasureContext{96, -1}}) {
    EXPECT_EQ(RaisedBy(context, [&] { DocSetMeasureDC(document, &bad); }), err::kOutOfBound);
    EXPECT_EQ(document->measureDC->pixelsPerInchX, 600);
  }
  DocSetMeasureDC(document, nullptr);
  EXPECT_EQ(document->measureDC->pixelsPerInchX, 96);
  EXPECT_EQ(document->measureDCFromScreen, 1);
}

}  // namespace
}  // namespace tavex
