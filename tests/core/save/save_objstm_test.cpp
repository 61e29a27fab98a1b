#include <string>

#include "engine/core/security/document_security.h"
#include "engine/core/save/save.h"
#include "engine/core/objects/xref.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::ReadXrefRows;
using test::SaveToString;

class ObjectStreamWriterTest : public test::DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    document->saveLinearized = 0;
    DocSetObjectStreams(document, 1);
  }
  // Row n of the cross-reference stream as its three fields.
  static std::array<uint32_t, 3> Row(const test::XrefRows& xref, uint32_t n) {
    const int size = xref.w[0] + xref.w[1] + xref.w[2];
    std::array<uint32_t, 3> fields{};
    size_t at = size_t(n) * size;
    for (int f = 0; f < 3; ++f) {
      for (int i = 0; i < xref.w[f]; ++i) {
        fields[f] = fields[f] << 8 | static_cast<uint8_t>(xref.rows[at++]);
      }
    }
    return fields;
  }
  void Reach(CosObject* object) {
    if (!objects) {
      objects = CosNewArray(document, 0, 0);
      CosDictPut(document->root, Name("Objects"), objects);
    }
    CosArrayAppend(objects, object);
  }
  CosObject* objects = nullptr;
};

// The 201st object that may go into an object stream starts a second one.
TEST_F(ObjectStreamWriterTest, TwoHundredObjectsPerStream) {
  for (int i = 0; i < 197; ++i) Reach(CosNewInteger(document, 1, i));
  const uint32_t countBefore = document->xrefCount;
  const std::string first = SaveToString(document);
  EXPECT_EQ(document->xrefCount, countBefore);
  const test::XrefRows rows = ReadXrefRows(first);
  // Objects 1..200 (catalog, pages, Info and the integers), then one
  // object stream and the cross-reference stream; new numbers and a
  // generation of 0 keep the third field to one byte.
  const uint32_t rowSize = 1 + rows.w[1] + rows.w[2];
  EXPECT_EQ(rows.w[2], 1);
  EXPECT_EQ(rows.rows.size() / rowSize, 203u);
  for (uint32_t n = 1; n <= 200; ++n) {
    EXPECT_EQ(Row(rows, n), (std::array<uint32_t, 3>{2, 201, n - 1}));
  }
  EXPECT_EQ(Row(rows, 201)[0], 1u);
  EXPECT_EQ(Row(rows, 202)[0], 1u);

  Reach(CosNewInteger(document, 1, 197));
  const test::XrefRows two = ReadXrefRows(SaveToString(document));
  EXPECT_EQ(two.rows.size() / rowSize, 205u);
  EXPECT_EQ(Row(two, 200), (std::array<uint32_t, 3>{2, 202, 199}));
  EXPECT_EQ(Row(two, 201), (std::array<uint32_t, 3>{2, 203, 0}));
  EXPECT_EQ(Row(two, 202)[0], 1u);
  EXPECT_EQ(Row(two, 203)[0], 1u);
  EXPECT_EQ(Row(two, 204)[0], 1u);
}

// Streams, objects of a later generation and indirect Lengths stay at top
// level; everything else is compressed.
TEST_F(ObjectStreamWriterTest, WhatStaysAtTopLevel) {
  test::PdfBuild build = test::OnePageDocument("0 0 m");
  build.objects[3].body = "<< /Length 5 0 R >>\nstream\n0 0 m\nendstream";
  build.objects.push_back({5, "5"});
  build.objects.push_back({6, "<< /Kept true >>"});
  build.objects[0].body = "<< /Type /Catalog /Pages 2 0 R /Extra 6 1 R >>";
  std::string file = test::BuildPdf(build);
  file.replace(file.find("\n6 0 obj"), 8, "\n6 1 obj");
  const size_t row6 = file.find(" 00000 n", file.find("xref"));
  size_t at = row6;
  for (int i = 0; i < 5; ++i) at = file.find(" 00000 n", at + 1);
  file.replace(at, 8, " 00001 n");
  EngineDocument* loaded = DocOpenMemory(context, file.data(), static_cast<uint32_t>(file.size()));
  loaded->saveLinearized = 0;
  loaded->objectStreams = 1;
  loaded->compactOnSave = 0;
  const test::XrefRows rows = ReadXrefRows(SaveToString(loaded));
  DocFree(loaded);
  const uint32_t expectedTypes[] = {0, 2, 2, 2, 1, 1, 1};
  for (uint32_t n = 0; n < 7; ++n) EXPECT_EQ(Row(rows, n)[0], expectedTypes[n]) << n;
  EXPECT_EQ(Row(rows, 6)[2], 1u);
}

// Without compaction the free entries form one ascending chain from entry 0.
TEST_F(ObjectStreamWriterTest, FreeEntriesAreChained) {
  document->compactOnSave = 0;
  for (int i = 4; i <= 10; ++i) CosNewInteger(document, 1, i);
  XrefDeleteEntry(document, 4);
  XrefFreeEntry(document, 9);
  const test::XrefRows rows = ReadXrefRows(SaveToString(document));
  EXPECT_EQ(Row(rows, 0), (std::array<uint32_t, 3>{0, 4, 0}));
  EXPECT_EQ(Row(rows, 4), (std::array<uint32_t, 3>{0, 9, 65535}));
  EXPECT_EQ(Row(rows, 9), (std::array<uint32_t, 3>{0, 0, 0}));
  EXPECT_EQ(rows.w[2], 2);
}

}  // namespace
}  // namespace tavex

namespace tavex {
namespace {

// The header carries the version that new AES security needs, though the
// Encrypt dictionary is written after the objects.
TEST_F(ObjectStreamWriterTest, NewAesSecurityRaisesTheHeaderVersion) {
  DocSetSecurity(document, 1, 1, "user", "owner");
  document->keyMode = kEncryptAes128;
  const std::string file = SaveToString(document);
  EXPECT_EQ(file.substr(0, 8), "%PDF-1.6");
  test::ScratchDir scratch;
  const std::string path = test::WriteFixture(scratch.path(), "aes.pdf", file);
  int status = 0;
  const std::string check =
      test::RunCommand("qpdf --check --password=user '" + path + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
}

}  // namespace
}  // namespace tavex
