// Every object a file's table gives is parsed on request, also those no
// page reaches: the first that does not read raises its error.
#include <string>

#include "engine/core/document/document.h"
#include "engine/core/document/page_list.h"
#include "engine/core/objects/xref.h"
#include "engine/core/security/document_security.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::RunCommand;

class LoadAllObjectsTest : public test::EngineTest {
 protected:
  test::ScratchDir scratch;
};

// Object 5 is reached from nothing: only a walk of the whole table meets it.
test::PdfBuild WithLooseObject(const std::string& body) {
  test::PdfBuild build = test::OnePageDocument("0 0 10 10 re f");
  build.objects.push_back({5, body});
  return build;
}

TEST_F(LoadAllObjectsTest, EveryObjectIsReadOrTheFirstFaultRaised) {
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
    EXPECT_EQ(RaisedBy(context, [&] { DocLoadAllObjects(document); }), c.code);
    if (c.code == 0) {
      for (uint32_t i = 1; i < document->xrefCount; ++i) {
        const XrefEntry& entry = document->xrefTable[i];
        EXPECT_TRUE(entry.state == kXrefFree || entry.loaded) << i;
      }
      ASSERT_GT(document->xrefCount, 5u);
      EXPECT_EQ(document->xrefTable[5].object->kind, kCosDict);
    }
    DocFree(document);
  }
}

// An encrypted file is read after its password, strings and streams
// decrypted as they load.
TEST_F(LoadAllObjectsTest, AnEncryptedFileReadsWhole) {
  // Reached from the catalog only, which qpdf keeps and the pages do not
  // load.
  test::PdfBuild build = WithLooseObject("<< /Note (loose) >>");
  build.objects[0].body = "<< /Type /Catalog /Pages 2 0 R /Extra 5 0 R >>";
  const std::string plain = test::WriteFixture(scratch.path(), "plain.pdf", test::BuildPdf(build));
  const std::string locked = scratch.File("locked.pdf");
  RunCommand("qpdf --encrypt u o 128 --use-aes=y -- '" + plain + "' '" + locked + "'");
  EngineDocument* document = DocOpenFile(context, locked.c_str());
  ASSERT_NE(DocCheckPassword(document, "u"), 0);
  EXPECT_EQ(RaisedBy(context, [&] { DocLoadAllObjects(document); }), 0u);
  bool found = false;
  for (uint32_t i = 1; i < document->xrefCount; ++i) {
    const XrefEntry& entry = document->xrefTable[i];
    EXPECT_TRUE(entry.state == kXrefFree || entry.loaded) << i;
    if (entry.state == kXrefFree || entry.object->kind != kCosDict) continue;
    CosObject* note = CosDictGet(entry.object, AtomFromString(context, "Note"));
    uint32_t length = 0;
    if (note->kind == kCosString) {
      const auto* bytes = reinterpret_cast<const char*>(CosGetString(note, length));
      found = found || std::string(bytes, length) == "loose";
    }
  }
  EXPECT_TRUE(found);
  DocFree(document);
}

}  // namespace
}  // namespace tavex
