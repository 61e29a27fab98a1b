/*
 * Tests NameTreeInsert and NameTreeFind over trees of Kids and Names dictionaries keyed by byte
 * strings. A lookup that misses answers the document's Null object. The fixture opens built files
 * that hold a fixed catalog and page tree plus the test's own objects. Its helpers pass keys as a
 * byte pointer and length, and they free integer values the tree did not take. After the inserts,
 * CheckTree walks the result and confirms byte order and exact Limits at every node. Further tests
 * cover malformed and cyclic trees, agreement with pdfinfo's list of named destinations, and
 * cleanup after each possible allocation failure.
 */
#include "engine/core/document/name_tree.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/document/page_list.h"
#include "support/classic_file.h"
#include "support/counting_allocator.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

using test::RaisedBy;

class NameTreeTest : public test::DocumentTest {
 protected:
  // The document opened through Open is freed before the base fixture's teardown runs.
  void TearDown() override {
    DocFree(loaded);
    DocumentTest::TearDown();
  }

  // Objects 1 and 2 are always the catalog and an empty page tree, so test objects are numbered
  // from 3.
  EngineDocument* Open(const std::vector<test::PdfObject>& objects) {
    test::PdfBuild build;
    build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [] /Count 0 >>"}};
    build.objects.insert(build.objects.end(), objects.begin(), objects.end());
    bytes = test::BuildPdf(build);
    loaded = DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return loaded;
  }

  void Insert(CosObject* root, const std::string& key, CosObject* value) {
    NameTreeInsert(root->document, root, value, reinterpret_cast<const uint8_t*>(key.data()),
                   static_cast<uint32_t>(key.size()));
  }

  // The integer stays ours when the tree does not take it.
  void Insert(CosObject* root, const std::string& key, int32_t value) {
    // EngineFinally runs the cleanup whether Insert returns or raises. An integer still without a
    // parent was not taken into the tree, so it is freed here and a refused insert strands
    // nothing.
    CosObject* object = CosNewInteger(root->document, 0, value);
    EngineFinally(
        context, [&] { Insert(root, key, object); },
        [&] {
          if (!object->parent) CosFree(object);
        });
  }

  CosObject* Find(CosObject* root, const std::string& key) {
    return NameTreeFind(root->document, root, reinterpret_cast<const uint8_t*>(key.data()),
                        static_cast<uint32_t>(key.size()));
  }

  // The integer under key, -1 when Find answers the Null object.
  int32_t FindInteger(CosObject* root, const std::string& key) {
    CosObject* found = Find(root, key);
    // Every value stored by these tests is non-negative, so -1 cannot be confused with a found
    // value.
    return found == CosGetNull(root->document) ? -1 : CosGetInteger(found);
  }

  std::string bytes;
  EngineDocument* loaded = nullptr;
};

// Reads the string with its length, so keys holding zero bytes compare in full.
std::string Text(CosObject* string) {
  uint32_t length = 0;
  const uint8_t* bytes = CosGetString(string, length);
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Checks every node below and at root: keys ascending in byte order and
// Limits equal to the least and greatest key beneath; collects the keys.
void CheckTree(CosObject* node, bool isRoot, std::vector<std::string>& keys) {
  EngineContext* context = CosContext(node);
  CosObject* names = CosDictGet(node, AtomFromString(context, "Names"));
  const size_t first = keys.size();
  // A node with a Names array is a leaf, with keys at even positions and values at odd ones. Any
  // other node has its Kids checked in order, each appending its keys to the same vector, so order
  // is also checked across the seams between kids.
  if (names->kind == kCosArray) {
    for (uint32_t i = 0; i < CosArrayCount(names); i += 2) {
      keys.push_back(Text(CosArrayGet(names, i)));
    }
  } else {
    CosObject* kids = CosDictGet(node, AtomFromString(context, "Kids"));
    for (uint32_t i = 0; i < CosArrayCount(kids); ++i) CheckTree(CosArrayGet(kids, i), false, keys);
  }
  // std::string compares its chars as unsigned bytes.
  for (size_t i = first + 1; i < keys.size(); ++i) {
    EXPECT_LT(keys[i - 1], keys[i]) << "keys out of order";
  }
  CosObject* limits = CosDictGet(node, AtomFromString(context, "Limits"));
  // Only the root may lack Limits. Every other node needs exactly two entries, equal to the least
  // and greatest keys beneath it.
  if (isRoot && limits->kind != kCosArray) return;
  ASSERT_EQ(CosArrayCount(limits), 2u);
  ASSERT_GT(keys.size(), first);
  EXPECT_EQ(Text(CosArrayGet(limits, 0)), keys[first]);
  EXPECT_EQ(Text(CosArrayGet(limits, 1)), keys.back());
}

// The root starts as an empty dictionary and becomes a single leaf, so every insert lands in one
// Names array.
TEST_F(NameTreeTest, LeafKeepsKeysInOrderAndLimitsCurrent) {
  CosObject* root = CosNewDict(document, 1, 2);
  Insert(root, "b", 2);
  Insert(root, "a", 1);
  Insert(root, "c", 3);
  // Inserted as b, a, c, the keys are stored as a, b, c, with Limits following the least and the
  // greatest key.
  EXPECT_EQ(test::WrittenText(root), "<</Names[ (a) 1(b) 2(c) 3]/Limits[ (a)(c)]>>");
  // A key after its prefix; the shorter key still finds its own value.
  Insert(root, "Page1", 10);
  Insert(root, "Page10", 100);
  EXPECT_EQ(FindInteger(root, "Page1"), 10);
  EXPECT_EQ(FindInteger(root, "Page10"), 100);
  // Replacing keeps the number of pairs.
  Insert(root, "b", 20);
  // Five distinct keys fill ten slots; inserting b again replaces its value instead of adding a
  // pair.
  EXPECT_EQ(CosArrayCount(CosDictGet(root, Name("Names"))), 10u);
  EXPECT_EQ(FindInteger(root, "b"), 20);
  // Bytes are unsigned: 0x80 sorts after 'z' and after 0x7f.
  Insert(root, "\x80", 128);
  Insert(root, "\x7f", 127);
  // A one-byte key holding zero, which is distinct from the empty key tried below.
  Insert(root, std::string("\0", 1), 0);
  std::vector<std::string> keys;
  CheckTree(root, true, keys);
  // The zero byte sorts first, and uppercase P sorts before every lowercase key.
  EXPECT_EQ(keys, (std::vector<std::string>{std::string("\0", 1), "Page1", "Page10", "a", "b", "c",
                                            "\x7f", "\x80"}));
  // An empty key is neither stored nor found.
  Insert(root, "", 5);
  // Eight keys still give sixteen slots after the empty-key insert.
  EXPECT_EQ(CosArrayCount(CosDictGet(root, Name("Names"))), 16u);
  EXPECT_EQ(FindInteger(root, ""), -1);
  EXPECT_EQ(FindInteger(root, "d"), -1);
  // With the Null object itself as the root, the search answers Null.
  EXPECT_EQ(FindInteger(CosGetNull(document), "a"), -1);
}

// Looked up in the leaf that holds it, the value comes back as the stored reference. Once that
// leaf is a kid of top, the same lookup returns target itself.
TEST_F(NameTreeTest, RootValuesComeAsStoredDeeperOnesResolved) {
  CosObject* target = CosNewArray(document, 1, 0);
  CosObject* root = CosNewDict(document, 1, 2);
  Insert(root, "x", target);
  EXPECT_EQ(Find(root, "x")->kind, kCosReference);
  CosObject* top = CosNewDict(document, 1, 1);
  CosObject* kids = CosNewArray(document, 0, 1);
  CosArrayAppend(kids, root);
  CosDictPut(top, Name("Kids"), kids);
  EXPECT_EQ(Find(top, "x"), target);
}

// Root 3 has two kids: node 4 holds one leaf and node 5 holds two, so each lookup picks a branch
// by Limits at two levels.
TEST_F(NameTreeTest, ThreeLevelsAreSearchedAndExtended) {
  EngineDocument* doc = Open({
      {3, "<< /Kids [4 0 R 5 0 R] >>"},
      {4, "<< /Kids [6 0 R] /Limits [(b) (d)] >>"},
      {5, "<< /Kids [7 0 R 8 0 R] /Limits [(f) (m)] >>"},
      {6, "<< /Names [(b) 2 (d) 4] /Limits [(b) (d)] >>"},
      {7, "<< /Names [(f) 6 (h) 8] /Limits [(f) (h)] >>"},
      {8, "<< /Names [(k) 11 (m) 13] /Limits [(k) (m)] >>"},
  });
  CosObject* root = CosLoadIndirect(doc, 3);
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, int>>{{"b", 2}, {"d", 4}, {"h", 8}, {"m", 13}}) {
    EXPECT_EQ(FindInteger(root, key), value) << key;
  }
  // e lies between kid 4's greatest key d and kid 5's least key f, so the lookup must report
  // absence rather than descend.
  EXPECT_EQ(FindInteger(root, "e"), -1);
  Insert(root, "a", 1);   // below every key: the first leaf's least grows down
  Insert(root, "e", 5);   // between the kids: goes into the second, lowering its least
  Insert(root, "i", 9);   // between two leaves: into the later one
  Insert(root, "z", 26);  // above every key: the last kid's greatest grows up
  std::vector<std::string> keys;
  CheckTree(root, true, keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "d", "e", "f", "h", "i", "k", "m", "z"}));
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, int>>{{"a", 1}, {"e", 5}, {"i", 9}, {"z", 26}}) {
    EXPECT_EQ(FindInteger(root, key), value) << key;
  }
  // Leaf 8 took both i and z, and its Limits widened to span them.
  EXPECT_EQ(test::WrittenText(CosLoadIndirect(doc, 8)),
            "<</Names[ (i) 9(k) 11(m) 13(z) 26]/Limits[ (i)(z)]>>");
}

// Many keys in a scrambled order through a two-kid tree: every key stays
// findable, in byte order, with exact Limits at every level.
TEST_F(NameTreeTest, ScrambledInsertionsKeepTheTreeOrdered) {
  EngineDocument* doc = Open({
      {3, "<< /Kids [4 0 R 5 0 R] >>"},
      {4, "<< /Names [(g) 0] /Limits [(g) (g)] >>"},
      {5, "<< /Names [(p) 0] /Limits [(p) (p)] >>"},
  });
  CosObject* root = CosLoadIndirect(doc, 3);
  std::set<std::string> expected = {"g", "p"};
  // A fixed seed makes the 400 keys the same on every run.
  uint32_t state = 12345;
  for (int i = 0; i < 400; ++i) {
    // Each step of this generator sets the key length from bits 8 and up of the state, giving 1 to
    // 4 bytes.
    state = state * 1103515245u + 12345u;
    std::string key;
    // A second generator, stepped once per byte, picks each byte from a six-entry table using bits
    // 16 and up.
    for (uint32_t n = (state >> 8) % 4 + 1, bits = state; n > 0; --n, bits = bits * 69069u + 1) {
      key += static_cast<char>("aGpz\x01\xfe"[(bits >> 16) % 6]);
    }
    // Repeated keys replace their earlier value, and the set drops duplicates, so expected ends as
    // the exact set of distinct keys.
    Insert(root, key, i);
    expected.insert(key);
  }
  std::vector<std::string> keys;
  CheckTree(root, true, keys);
  EXPECT_EQ(keys, std::vector<std::string>(expected.begin(), expected.end()));
  for (const std::string& key : expected) EXPECT_NE(Find(root, key), CosGetNull(doc));
}

// None of these trees can hold the key m. The cases are a node that is its own kid, a cycle two
// levels down, a direct kid, Limits of one element or of names, a kid with neither Names nor Kids,
// and an empty Kids. Find must answer Null without looping, and Insert must raise
// kCannotInsertName.
TEST_F(NameTreeTest, MalformedAndCyclicTrees) {
  const struct {
    const char* name;
    std::vector<test::PdfObject> objects;
  } cases[] = {
      {"a kid that is its own parent",
       {{3, "<< /Kids [3 0 R] /Limits [(a) (z)] >>"}}},
      {"a cycle two levels down",
       {{3, "<< /Kids [4 0 R] >>"},
        {4, "<< /Kids [5 0 R] /Limits [(a) (z)] >>"},
        {5, "<< /Kids [4 0 R] /Limits [(a) (z)] >>"}}},
      {"a direct kid", {{3, "<< /Kids [<< /Names [(m) 1] /Limits [(a) (z)] >>] >>"}}},
      {"Limits of one string", {{3, "<< /Kids [4 0 R] >>"}, {4, "<< /Names [] /Limits [(a)] >>"}}},
      {"Limits of names", {{3, "<< /Kids [4 0 R] >>"}, {4, "<< /Names [] /Limits [/a /z] >>"}}},
      {"a kid without Names or Kids", {{3, "<< /Kids [4 0 R] >>"}, {4, "<< /Limits [(a) (z)] >>"}}},
      {"no kids", {{3, "<< /Kids [] >>"}}},
  };
  for (const auto& c : cases) {
    EngineDocument* doc = Open(c.objects);
    CosObject* root = CosLoadIndirect(doc, 3);
    EXPECT_EQ(FindInteger(root, "m"), -1) << c.name;
    EXPECT_EQ(RaisedBy(context, [&] { Insert(root, "m", 1); }), err::kCannotInsertName)
        << c.name;
    // loaded is cleared so that TearDown does not free this document a second time.
    DocFree(loaded);
    loaded = nullptr;
  }
}

// Named destinations inserted through the tree are what Poppler lists.
TEST_F(NameTreeTest, NamedDestinationsAgreeWithPdfinfo) {
  // Three pages, indexes 0 to 2, give the destinations something to point at.
  for (int i = 0; i < 3; ++i) DocAppendStandardPage(document, 0, 0);
  // A root with two leaves, each begun as a tree of its own.
  CosObject* first = CosNewDict(document, 1, 2);
  CosObject* second = CosNewDict(document, 1, 2);
  // Builds an explicit destination: the page dictionary followed by the name Fit.
  auto destination = [&](uint32_t page) {
    CosObject* array = CosNewArray(document, 0, 2);
    CosArrayAppend(array, DocGetPageDict(document, page));
    CosArrayAppend(array, CosNewName(document, 0, Name("Fit")));
    return array;
  };
  // Each leaf gets one key while it stands alone, so it has Names and Limits before it joins the
  // root.
  Insert(first, "chapter-b", destination(0));
  Insert(second, "section-m", destination(1));
  CosObject* root = CosNewDict(document, 1, 1);
  CosObject* kids = CosNewArray(document, 0, 2);
  CosArrayAppend(kids, first);
  CosArrayAppend(kids, second);
  CosDictPut(root, Name("Kids"), kids);
  CosObject* names = CosNewDict(document, 0, 1);
  CosDictPut(names, Name("Dests"), root);
  // The tree is placed under the catalog's Names dictionary as Dests, which is where pdfinfo reads
  // named destinations.
  CosDictPut(document->root, Name("Names"), names);

  // These keys fall before, between and after the two leaves' first keys, and they are inserted
  // out of order.
  const std::vector<std::pair<std::string, uint32_t>> inserted = {
      {"appendix", 2}, {"chapter-a", 0}, {"section-z", 2}, {"chapter-c", 1}, {"section-n", 1}};
  for (const auto& [key, page] : inserted) Insert(root, key, destination(page));

  std::vector<std::string> keys;
  CheckTree(root, true, keys);
  std::set<std::string> expected;
  expected.insert("1 chapter-b");
  expected.insert("2 section-m");
  // pdfinfo numbers pages from 1, so page index 0 appears as 1.
  for (const auto& [key, page] : inserted) expected.insert(std::to_string(page + 1) + " " + key);

  test::ScratchDir scratch;
  const std::string path =
      test::WriteFixture(scratch.path(), "dests.pdf", test::WriteClassicFile(document));
  std::istringstream lines(test::RunCommand("pdfinfo -dests " + path));
  std::set<std::string> listed;
  for (std::string line; std::getline(lines, line);) {
    const size_t quote = line.find('"');
    if (quote == std::string::npos) continue;
    // std::stoi reads the leading page number, skipping blanks. The text between the first and
    // last quotes is the destination's name.
    listed.insert(std::to_string(std::stoi(line)) + " " +
                  line.substr(quote + 1, line.rfind('"') - quote - 1));
  }
  EXPECT_EQ(listed, expected);
}

// A refused allocation anywhere in an insertion leaves the tree usable and
// nothing stranded: the value stays the caller's unless it went in.
TEST(NameTreeMemoryTest, EveryAllocationFailureIsCleanedUp) {
  // Root 3 is a two-leaf tree and root 6 is an empty dictionary. For each root, allocation 1, 2, 3
  // and so on is refused in turn until both inserts finish untouched. Every try uses a fresh
  // context and document, so the count starts from zero each time.
  test::PdfBuild build;
  build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                   {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                   {3, "<< /Kids [4 0 R 5 0 R] >>"},
                   {4, "<< /Names [(b) 2] /Limits [(b) (b)] >>"},
                   {5, "<< /Names [(p) 0] /Limits [(p) (p)] >>"},
                   {6, "<< >>"}};
  const std::string bytes = test::BuildPdf(build);
  for (uint32_t rootNumber : {3u, 6u}) {
    bool succeeded = false;
    for (uint64_t failAt = 1; !succeeded; ++failAt) {
      EngineContext* context = test::CreateCountingContext();
      EngineDocument* document =
          DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
      CosObject* root = CosLoadIndirect(document, rootNumber);
      CosObject* first = CosNewArray(document, 0, 1);
      CosObject* second = CosNewInteger(document, 0, 7);
      test::FailAllocation(failAt);
      const ErrorCode code = RaisedBy(context, [&] {
        NameTreeInsert(document, root, first, reinterpret_cast<const uint8_t*>("a"), 1);
        NameTreeInsert(document, root, second, reinterpret_cast<const uint8_t*>("z"), 1);
      });
      // Running out of memory is the only error allowed. A zero code means failAt lay past the
      // last allocation, which ends the loop.
      ASSERT_TRUE(code == 0 || code == err::kNotEnoughMemory) << failAt;
      succeeded = code == 0;
      // Allocations resume before the cleanup, so freeing cannot hit the refusal.
      test::FailAllocation(0);
      for (CosObject* value : {first, second}) {
        // A value with a parent went into the tree and is freed with the document; one without a
        // parent is freed here.
        if (!value->parent) CosFree(value);
      }
      DocFree(document);
      DestroyEngineContext(context);
      // A block still live after everything is freed is a leak at this failure point.
      ASSERT_EQ(test::LiveBlocks(), 0) << rootNumber << ": allocation " << failAt;
    }
  }
}

}  // namespace
}  // namespace tavex
