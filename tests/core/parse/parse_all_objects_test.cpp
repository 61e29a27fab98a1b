// Every object a file's table gives is parsed on request, also those no
// page reaches: the first that does not parse raises its error.
#include <string>

#include "engine/core/document/document.h"
#include "engine/core/document/page_list.h"
#include "engine/core/objects/xref.h"
#include "engine/core/security/document_security.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "support/unusual_streams.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::RunCommand;

class ParseAllObjectsTest : public test::EngineTest {
 protected:
  test::ScratchDir scratch;
};

// Object 5 is reached from nothing: only a walk of the whole table meets it.
test::PdfBuild WithLooseObject(const std::string& body) {
  test::PdfBuild build = test::OnePageDocument("0 0 10 10 re f");
  build.objects.push_back({5, body});
  return build;
}

TEST_F(ParseAllObjectsTest, EveryObjectParsesOrTheFirstFaultIsRaised) {
  const std::string good = "<< /Big 100000000000000000000.0 /Far 9999999999 >>";
  const std::string tooLarge = "<< /Big 100000000000000000000 >>";  // past 64 bits
  const std::string unclosed = "<< /A [ 1 2 >>";
  const auto inObjectStream = [](const std::string& body) {
    test::PdfBuild build = test::OnePageDocument("0 0 10 10 re f");
    return test::BuildXrefStreamPdf(build, {{6, {{5, body}}}});
  };
  std::string misplaced = test::BuildPdf(WithLooseObject(good));
  misplaced.replace(misplaced.find("5 0 obj"), 7, "9 0 obj");
  const struct {
    const char* name;
    std::string bytes;
    ErrorCode code;
  } cases[] = {
      {"readable", test::BuildPdf(WithLooseObject(good)), 0},
      {"readable, in an object stream", inObjectStream(good), 0},
      {"integer past 64 bits", test::BuildPdf(WithLooseObject(tooLarge)), err::kNumberTooLarge},
      {"integer past 64 bits, in an object stream", inObjectStream(tooLarge),
       err::kNumberTooLarge},
      {"unclosed array", test::BuildPdf(WithLooseObject(unclosed)), err::kUnknownToken},
      {"entry pointing at another object", misplaced, err::kCorruptedFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineDocument* document =
        DocOpenMemory(context, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    // What the pages reach reads whatever the loose object holds.
    EXPECT_EQ(DocGetPageCount(document), 1u);
    EXPECT_EQ(RaisedBy(context, [&] { DocParseAllObjects(document); }), c.code);
    if (c.code == 0) {
      // What was parsed stays readable as before.
      CosObject* loose = CosLoadIndirect(document, 5);
      ASSERT_EQ(loose->kind, kCosDict);
      CosObject* far = CosDictGet(loose, AtomFromString(context, "Far"));
      int64_t whole = 0;
      EXPECT_TRUE(CosGetWholeNumber(far, whole));
      EXPECT_EQ(whole, 9999999999);
    }
    DocFree(document);
  }
}

// A stream typed as an object stream whose N is 0 holds nothing: the whole
// file parses, whether the walk of the table meets the stream first or the
// reference to it was followed before, and the stream stays a stream.
TEST_F(ParseAllObjectsTest, AnObjectStreamHoldingNothingIsAStream) {
  for (const test::UnusualFile& file : test::EmptyObjectStreamFiles()) {
    for (const bool referenceFirst : {false, true}) {
      SCOPED_TRACE(file.name + (referenceFirst ? ", reference first" : ""));
      EngineDocument* document =
          DocOpenMemory(context, file.bytes.data(), static_cast<uint32_t>(file.bytes.size()));
      if (referenceFirst) {
        EXPECT_EQ(CosLoadIndirect(document, file.stream)->kind, kCosStream);
      }
      EXPECT_EQ(RaisedBy(context, [&] { DocParseAllObjects(document); }), 0u);
      EXPECT_EQ(CosLoadIndirect(document, file.stream)->kind, kCosStream);
      DocFree(document);
    }
  }
}

// An encrypted file is parsed after its password: its object streams are
// decrypted to reach their members, strings and stream data stay as the
// file holds them until they are loaded.
TEST_F(ParseAllObjectsTest, AnEncryptedFileParsesWhole) {
  // Reached from the catalog only, which qpdf keeps and the pages do not
  // load.
  test::PdfBuild build = WithLooseObject("<< /Note (loose) >>");
  build.objects[0].body = "<< /Type /Catalog /Pages 2 0 R /Extra 5 0 R >>";
  const std::string plain = test::WriteFixture(scratch.path(), "plain.pdf", test::BuildPdf(build));
  for (const char* layout : {"--object-streams=disable", "--object-streams=generate"}) {
    SCOPED_TRACE(layout);
    const std::string locked = scratch.File("locked.pdf");
    RunCommand(std::string("qpdf ") + layout + " --encrypt u o 128 --use-aes=y -- '" + plain +
               "' '" + locked + "'");
    EngineDocument* document = DocOpenFile(context, locked.c_str());
    ASSERT_NE(DocCheckPassword(document, "u"), 0);
    EXPECT_EQ(RaisedBy(context, [&] { DocParseAllObjects(document); }), 0u);
    CosObject* extra = CosDictGet(DocGetRoot(document), AtomFromString(context, "Extra"));
    ASSERT_EQ(extra->kind, kCosDict);
    uint32_t length = 0;
    const auto* note = reinterpret_cast<const char*>(
        CosGetString(CosDictGet(extra, AtomFromString(context, "Note")), length));
    EXPECT_EQ(std::string(note, length), "loose");
    DocFree(document);
  }
}

}  // namespace
}  // namespace tavex
