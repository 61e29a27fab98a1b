#include <algorithm>
#include <string>
#include <vector>

// Reaches an internal header: the hint tables are checked item by item.
#include "engine/core/save/hints_detail.h"
#include "engine/core/save/lin_numbering_detail.h"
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
  LinLayout layout{9, 10, 6, 4, 2, 8, 520, 3, pages, nullptr};

  EngineStream* data = StreamNewMemory(context, 0);
  const uint32_t pageTableLength = LinWriteHintTables(document, &layout, data);
  BitReader bits(MemoryText(data));
  StreamClose(data);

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
  EXPECT_EQ(bits.BytePosition(), pageTableLength);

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
  LinLayout layout{4, 4, 1, 0, 0, 3, 200, 1, pages, nullptr};
  EngineStream* data = StreamNewMemory(context, 0);
  const uint32_t pageTableLength = LinWriteHintTables(document, &layout, data);
  BitReader bits(MemoryText(data));
  StreamClose(data);
  // Header only: every per-page item takes 0 bits.
  EXPECT_EQ(pageTableLength, 36u);
  for (uint32_t width : kPageHeaderWidths) bits.Get(width);
  EXPECT_EQ(bits.Get(32), 0u);  // no shared group
  EXPECT_EQ(bits.Get(32), 0u);
  EXPECT_EQ(bits.Get(32), 1u);  // entries for the first page
  EXPECT_EQ(bits.Get(32), 1u);  // and in all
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
  void AddPage(CosObject* page) {
    auto* entry = static_cast<PageListEntry*>(EngineAlloc(context, sizeof(PageListEntry)));
    *entry = PageListEntry{page, CosGetNull(document), document};
    PointerVectorAppend(document->pageList, entry);
  }
};

// Only first-page and shared objects are listed, however many others the
// resources reach, and a loop in the resources ends the walk.
TEST_F(SharedRefsTest, ListHoldsOnlyFirstPageAndSharedObjects) {
  // Numbers from DocNew: 1 catalog, 2 page tree, 3 Info.
  CosObject* firstFont = Dict({{"Type", CosNewName(document, 0, Name("Font"))}}, 1);  // 4
  CosObject* sharedFont = Dict({}, 1);                                              // 5
  CosObject* sharedImage = Dict({}, 1);                                             // 6
  CosObject* own = Dict({}, 1);                                                     // 7
  CosDictPut(own, Name("Back"), Ref(own));
  CosDictPut(own, Name("Image"), Ref(sharedImage));
  CosDictPut(sharedImage, Name("Owner"), Ref(own));
  CosObject* otherPage = Dict({{"Type", CosNewName(document, 0, Name("Page"))}}, 1);  // 8
  CosObject* annot = Dict({{"P", Ref(otherPage)}}, 1);                                // 9
  CosObject* fonts = Dict({{"F1", Ref(firstFont)}, {"F2", Ref(sharedFont)}, {"F3", Ref(own)}}, 0);
  CosObject* annots = CosNewArray(document, 0, 1);
  CosArrayAppend(annots, Ref(annot));
  CosObject* page = Dict({{"Resources", Dict({{"Font", fonts}}, 0)}, {"Annots", annots}}, 1);  // 10
  AddPage(firstFont);
  AddPage(page);

  LinPageRecord pages[2] = {};
  // First-page group: 4 alone; shared group: 5 and 6. 7 is the later
  // page's own, 8 another page.
  SaveTable table(context);
  LinLayout layout{4, 4, 3, 5, 2, 0, 0, 2, pages, &table};
  LinPageSharedRefs(document, &layout, 1);
  std::vector<uint32_t> listed(pages[1].shared, pages[1].shared + pages[1].sharedCount);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<uint32_t>{4, 5, 6}));
  EngineFree(context, pages[1].shared);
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
