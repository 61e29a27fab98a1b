#include <algorithm>
#include <string>
#include <vector>

// Reaches an internal header: the hint tables are checked item by item.
#include "engine/core/save/hints_detail.h"
#include "engine/core/save/lin_numbering_detail.h"
#include "engine/core/save/lin_uses_detail.h"
#include "engine/core/document/page_list.h"
#include "engine/core/base/vector.h"
#include "engine/core/objects/xref.h"
#include "support/document_fixture.h"

namespace tavex {
namespace {

// Reads the tables back most significant bit first, as a reader does.
class BitReader {
 public:
  explicit BitReader(std::string bytes) : bytes_(std::move(bytes)) {}
  uint32_t Get(uint32_t bits) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < bits; ++i, ++bit_) {
      const auto byte = static_cast<uint8_t>(bytes_.at(bit_ / 8));
      value = (value << 1) | ((byte >> (7 - bit_ % 8)) & 1);
    }
    return value;
  }
  void SkipToByte() { bit_ = (bit_ + 7) / 8 * 8; }
  size_t BytePosition() const { return bit_ / 8; }

 private:
  std::string bytes_;
  size_t bit_ = 0;
};

std::string MemoryText(EngineStream* stream) {
  return std::string(reinterpret_cast<const char*>(StreamGetBuffer(stream)), StreamGetSize(stream));
}

constexpr uint32_t kPageHeaderWidths[] = {32, 32, 16, 32, 16, 32, 16, 32, 16, 16, 16, 16, 16};

class HintTablesTest : public test::DocumentTest {};

// Objects 1..6 are the main section (pages 1 and 2, the shared objects 4
// and 5, the page tree root 6); 7..10 the first-page section (linearization
// dictionary 7, hint stream 8, first page 9 and its object 10).
TEST_F(HintTablesTest, TablesFollowTheFormatsItemByItemLayout) {
  XrefEnsureCount(document, 11);
  const std::pair<uint32_t, uint32_t> offsets[] = {{9, 100}, {10, 150}, {1, 230}, {2, 300},
                                                   {3, 310}, {4, 400},  {5, 460}, {6, 500}};
  for (const auto& [number, offset] : offsets) document->xrefTable[number].offset = offset;
  uint32_t page1Refs[] = {10, 4};
  uint32_t page2Refs[] = {4, 5, 9};
  LinPageRecord pages[] = {{2, 130, 0, nullptr}, {2, 80, 2, page1Refs}, {1, 90, 3, page2Refs}};
  LinLayout layout{9, 10, 6, 4, 2, 8, 520, 3, pages, nullptr, 0, 0};

  EngineStream* data = StreamNewMemory(context, 0);
  const LinHintTableOffsets tables = LinWriteHintTables(document, &layout, data);
  BitReader bits(MemoryText(data));
  StreamClose(data);
  EXPECT_EQ(tables.outlines, 0u);

  const std::vector<uint32_t> header = {1, 100, 1, 80, 6, 0, 0, 0, 6, 2, 3, 4, 8};
  for (size_t i = 0; i < header.size(); ++i) EXPECT_EQ(bits.Get(kPageHeaderWidths[i]), header[i]) << i;
  auto run = [&](std::vector<uint32_t> expected, uint32_t width) {
    for (uint32_t value : expected) EXPECT_EQ(bits.Get(width), value);
    bits.SkipToByte();
  };
  run({1, 1, 0}, 1);               // object counts
  run({50, 0, 10}, 6);             // page lengths
  run({0, 2, 3}, 2);               // shared reference counts
  run({1, 2, 2, 3, 0}, 3);         // identifiers: first-page group, then shared group
  run({0, 0, 0, 0, 0}, 4);         // numerators
  run({50, 0, 10}, 6);             // content lengths
  EXPECT_EQ(bits.BytePosition(), tables.shared);

  // Shared object table over 9, 10 (first page) and 4, 5 (shared).
  const std::vector<uint32_t> sharedHeader = {4, 400, 2, 4, 0, 40, 6};
  const uint32_t sharedWidths[] = {32, 32, 32, 32, 16, 32, 16};
  for (size_t i = 0; i < sharedHeader.size(); ++i) {
    EXPECT_EQ(bits.Get(sharedWidths[i]), sharedHeader[i]) << i;
  }
  run({10, 40, 20, 0}, 6);  // lengths 50, 80, 60, 40 less the least
  run({0, 0, 0, 0}, 1);     // no signatures
}

TEST_F(HintTablesTest, OnePageWithoutSharedObjects) {
  XrefEnsureCount(document, 5);
  // Main section: 1 (page tree root); first page: 2 (linearization
  // dictionary), 3 (hint stream), 4 (the page).
  document->xrefTable[4].offset = 100;
  document->xrefTable[1].offset = 170;
  LinPageRecord pages[] = {{1, 70, 0, nullptr}};
  LinLayout layout{4, 4, 1, 0, 0, 3, 200, 1, pages, nullptr, 0, 0};
  EngineStream* data = StreamNewMemory(context, 0);
  const LinHintTableOffsets offsets = LinWriteHintTables(document, &layout, data);
  BitReader bits(MemoryText(data));
  StreamClose(data);
  // Header only: every per-page item takes 0 bits.
  EXPECT_EQ(offsets.shared, 36u);
  for (uint32_t width : kPageHeaderWidths) bits.Get(width);
  EXPECT_EQ(bits.Get(32), 0u);  // no shared group
  EXPECT_EQ(bits.Get(32), 0u);
  EXPECT_EQ(bits.Get(32), 1u);  // entries for the first page
  EXPECT_EQ(bits.Get(32), 1u);  // and in all
}

// The outline table follows the shared object table: the outline group's
// first object, its offset, its object count and its length.
TEST_F(HintTablesTest, OutlineTableDescribesTheOutlineGroup) {
  XrefEnsureCount(document, 8);
  // Main section: 1 (page tree root), 2..4 the outlines; first page:
  // 5 (linearization dictionary), 6 (hint stream), 7 (the page).
  const std::pair<uint32_t, uint32_t> offsets[] = {{7, 100}, {1, 170}, {2, 200}, {3, 260}, {4, 300}};
  for (const auto& [number, offset] : offsets) document->xrefTable[number].offset = offset;
  LinPageRecord pages[] = {{1, 70, 0, nullptr}};
  LinLayout layout{7, 7, 4, 0, 0, 6, 345, 1, pages, nullptr, 2, 3};
  EngineStream* data = StreamNewMemory(context, 0);
  const LinHintTableOffsets tables = LinWriteHintTables(document, &layout, data);
  const std::string bytes = MemoryText(data);
  StreamClose(data);
  ASSERT_GT(tables.outlines, tables.shared);
  BitReader bits(bytes.substr(tables.outlines));
  EXPECT_EQ(bits.Get(32), 2u);    // the Outlines dictionary
  EXPECT_EQ(bits.Get(32), 200u);  // its offset
  EXPECT_EQ(bits.Get(32), 3u);    // objects 2, 3 and 4
  EXPECT_EQ(bits.Get(32), 145u);  // from 200 to the end of object 4
  EXPECT_EQ(bits.BytePosition() + tables.outlines, bytes.size());
}

class SharedRefsTest : public test::DocumentTest {
 protected:
  CosObject* Ref(CosObject* object) { return CosNewReference(document, object->number, 0); }
  CosObject* Dict(std::initializer_list<std::pair<const char*, CosObject*>> entries,
                  uint8_t indirect) {
    CosObject* dict = CosNewDict(document, indirect, 0);
    for (const auto& [key, value] : entries) CosDictPut(dict, Name(key), value);
    return dict;
  }
  CosObject* Page(std::initializer_list<std::pair<const char*, CosObject*>> entries) {
    CosObject* page = Dict(entries, 1);
    CosDictPut(page, Name("Type"), CosNewName(document, 0, Name("Page")));
    auto* entry = static_cast<PageListEntry*>(EngineAlloc(context, sizeof(PageListEntry)));
    *entry = PageListEntry{page, CosGetNull(document), document};
    PointerVectorAppend(document->pageList, entry);
    return page;
  }
  CosObject* Array(std::initializer_list<CosObject*> items) {
    CosObject* array = CosNewArray(document, 0, 0);
    for (CosObject* item : items) CosArrayAppend(array, Ref(item));
    return array;
  }
};

// Each object goes to the part of the file its users give it, and a page's
// walk lists what it reaches once, page first and font programs last,
// however the resources loop.
TEST_F(SharedRefsTest, ObjectsGoToThePartOfTheirUsers) {
  CosObject* firstFont = Dict({}, 1);    // pages 0 and 1
  CosObject* sharedFont = Dict({}, 1);   // pages 1 and 2
  CosObject* program = Dict({}, 1);      // page 1's font program
  CosObject* own = Dict({{"FontFile2", Ref(program)}}, 1);  // page 1 alone
  CosObject* sharedImage = Dict({}, 1);  // pages 1 and 2
  CosDictPut(own, Name("Back"), Ref(own));
  CosDictPut(own, Name("Image"), Ref(sharedImage));
  CosObject* orphanPage = Dict({{"Type", CosNewName(document, 0, Name("Page"))}}, 1);
  CosObject* annot = Dict({{"P", Ref(orphanPage)}}, 1);  // page 1 alone
  CosObject* named = Dict({}, 1);    // page 2 and the catalog's Names
  CosObject* widget = Dict({}, 1);   // page 2 and the form
  CosObject* thumb = Dict({}, 1);    // page 2's thumbnail
  CosObject* item = Dict({}, 1);     // the outlines
  CosObject* outlines = Dict({{"First", Ref(item)}}, 1);

  auto resources = [&](std::initializer_list<CosObject*> fonts) {
    CosObject* font = CosNewDict(document, 0, 0);
    int i = 0;
    for (CosObject* f : fonts) CosDictPut(font, Name(("F" + std::to_string(++i)).c_str()), Ref(f));
    return Dict({{"Font", font}}, 0);
  };
  CosObject* page0 = Page({{"Resources", resources({firstFont})}});
  CosObject* page1 = Page({{"Resources", resources({firstFont, sharedFont, own})},
                           {"Annots", Array({annot})}});
  CosObject* page2 = Page({{"Resources", resources({sharedFont, named, sharedImage})},
                           {"Annots", Array({widget})}, {"Thumb", Ref(thumb)}});
  CosDictPut(document->root, Name("Names"), Dict({{"X", Ref(named)}}, 0));
  CosDictPut(document->root, Name("AcroForm"), Dict({{"Fields", Array({widget})}}, 0));
  CosDictPut(document->root, Name("Outlines"), Ref(outlines));

  SaveTable table(context);
  LinUses uses(context);
  ASSERT_EQ(test::RaisedBy(context, [&] { uses.Find(document, table, nullptr); }), 0u);
  const std::pair<CosObject*, LinPart> expected[] = {
      {page0, kLinPartFirstPage},    {firstFont, kLinPartFirstPage}, {page1, kLinPartPage},
      {own, kLinPartPage},           {program, kLinPartPage},        {annot, kLinPartPage},
      {sharedFont, kLinPartShared},  {sharedImage, kLinPartShared},  {page2, kLinPartPage},
      {named, kLinPartRest},         {widget, kLinPartOpen},         {thumb, kLinPartRest},
      {outlines, kLinPartOutlines},  {item, kLinPartOutlines},       {orphanPage, kLinPartNone},
      {document->root, kLinPartCatalog},
  };
  for (const auto& [object, part] : expected) EXPECT_EQ(uses.PartOf(object->number), part) << object->number;
  uint32_t count = 0;
  const uint32_t* reached = uses.Reached(1, &count);
  EXPECT_EQ(std::vector<uint32_t>(reached, reached + count),
            (std::vector<uint32_t>{page1->number, annot->number, firstFont->number,
                                   sharedFont->number, own->number, sharedImage->number,
                                   program->number}));
}

// A bead chain that loops back to a bead other than the first ends there;
// every bead names its thread and sits once in its page's B array.
TEST_F(SharedRefsTest, BeadLoopBackToAnyVisitedBeadEnds) {
  CosObject* page = Dict({{"Type", CosNewName(document, 0, Name("Page"))}}, 1);
  CosObject* b1 = Dict({{"P", Ref(page)}}, 1);
  CosObject* b2 = Dict({{"P", Ref(page)}}, 1);
  CosObject* b3 = Dict({{"P", Ref(page)}}, 1);
  CosDictPut(b1, Name("N"), Ref(b2));
  CosDictPut(b2, Name("N"), Ref(b3));
  CosDictPut(b3, Name("N"), Ref(b2));
  CosObject* thread = Dict({{"F", Ref(b1)}}, 1);
  CosObject* threads = CosNewArray(document, 0, 1);
  CosArrayAppend(threads, Ref(thread));
  CosDictPut(document->root, Name("Threads"), threads);

  ASSERT_EQ(test::RaisedBy(context, [&] { LinRepairThreads(document); }), 0u);
  for (CosObject* bead : {b1, b2, b3}) {
    EXPECT_EQ(CosDictGetRaw(bead, Name("T"))->reference.number, thread->number);
  }
  EXPECT_EQ(test::WrittenText(CosDictGet(page, Name("B"))), "[ 5 0 R 6 0 R 7 0 R]");
}

}  // namespace
}  // namespace tavex
