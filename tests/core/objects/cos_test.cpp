/*
 * Checks the object model that documents build on: which kinds each getter and container call
 * accepts, how containers own their items and store indirect ones, and how dictionary entries are
 * replaced or removed. It also covers the filtered flag of streams, deep copies and their nesting
 * limit, and unique resource keys. Every object's counted written length must match the bytes it
 * writes. Errors are checked as the code each call raises, caught by RaisedBy. A last test,
 * outside the fixture, counts allocations to show objects come from blocks the document owns.
 */
#include <string>

#include "engine/core/objects/cos.h"
#include "engine/core/document/document.h"
#include "engine/core/objects/xref.h"
// Reaches an internal header: reals read from a file are made directly.
#include "engine/core/objects/cos_detail.h"
#include "support/counting_allocator.h"
#include "support/document_fixture.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::WrittenText;

// No members of its own: each test uses the document and context from the DocumentTest fixture.
class CosTest : public test::DocumentTest {};

// CosGetReal is strict about kind, while CosGetNumber accepts an integer and widens it, so 3 reads
// back as 3.0. An object number exists only for indirect objects, and appending needs an array.
TEST_F(CosTest, GettersCheckTheKind) {
  CosObject* integer = CosNewInteger(document, 0, 3);
  EXPECT_EQ(RaisedBy(context, [&] { CosGetReal(integer); }), err::kInvalidObject);
  EXPECT_EQ(CosGetNumber(integer), 3.0);
  EXPECT_EQ(RaisedBy(context, [&] { CosGetObjectNumber(integer); }), err::kDirectObject);
  EXPECT_EQ(RaisedBy(context, [&] { CosArrayAppend(integer, CosGetNull(document)); }),
            err::kInvalidObject);
  CosFree(integer);
  CosFree(CosGetNull(document));  // never freed
  // The Null object still reports its kind after the CosFree above.
  EXPECT_EQ(CosGetKind(CosGetNull(document)), kCosNull);
}

// An item has one parent: once first owns it, appending it to second raises, and an object made in
// another document is refused even though it has no parent.
TEST_F(CosTest, ContainersOwnTheirItemsOnce) {
  CosObject* first = CosNewArray(document, 0, 0);
  CosObject* second = CosNewArray(document, 0, 0);
  CosObject* item = CosNewInteger(document, 0, 1);
  CosArrayAppend(first, item);
  EXPECT_EQ(RaisedBy(context, [&] { CosArrayAppend(second, item); }), err::kInsertWithParent);

  EngineDocument* other = DocNew(context);
  CosObject* foreign = CosNewInteger(other, 0, 2);
  EXPECT_EQ(RaisedBy(context, [&] { CosArrayAppend(second, foreign); }),
            err::kInsertFromOtherDocument);
  // Both refused appends leave second empty.
  EXPECT_EQ(CosArrayCount(second), 0u);
  CosFree(foreign);
  DocFree(other);

  // The Null object may stand in any number of places.
  CosArrayAppend(first, CosGetNull(document));
  CosArrayAppend(second, CosGetNull(document));
  // The written text shows first holding the integer and then Null, while second also holds Null,
  // which a parented item could not do.
  EXPECT_EQ(WrittenText(first), "[ 1 null]");
  CosFree(first);
  CosFree(second);
}

// The second argument of 1 makes target indirect, so the array stores a reference to it rather
// than the dictionary itself.
TEST_F(CosTest, IndirectItemsAreStoredAsReferences) {
  CosObject* target = CosNewDict(document, 1, 0);
  CosObject* array = CosNewArray(document, 0, 0);
  CosArrayAppend(array, target);
  CosObject* raw = CosArrayGetRaw(array, 0);
  EXPECT_EQ(CosGetKind(raw), kCosReference);
  EXPECT_EQ(raw->reference.number, CosGetObjectNumber(target));
  EXPECT_EQ(raw->reference.generation, 0);
  // CosArrayGet resolves the reference back to target, and an index past the count yields the Null
  // object instead of raising.
  EXPECT_EQ(CosArrayGet(array, 0), target);
  EXPECT_EQ(CosArrayGet(array, 1), CosGetNull(document));
  CosArrayRemove(array, 1);  // beyond the count: nothing
  EXPECT_EQ(CosArrayCount(array), 1u);
  CosFree(array);
}

// Replacing A keeps A in its first position, so A is still written before B, with its new value.
TEST_F(CosTest, DictionaryPutReplacesInPlaceAndNullRemoves) {
  CosObject* dict = CosNewDict(document, 0, 0);
  CosDictPut(dict, Name("A"), CosNewInteger(document, 0, 1));
  CosDictPut(dict, Name("B"), CosNewInteger(document, 0, 2));
  CosDictPut(dict, Name("A"), CosNewName(document, 0, Name("X")));
  EXPECT_EQ(WrittenText(dict), "<</A/X/B 2>>");
  // Putting Null deletes the key: a later get falls back to Null, and the written form drops A.
  CosDictPut(dict, Name("A"), CosGetNull(document));
  EXPECT_EQ(CosDictGet(dict, Name("A")), CosGetNull(document));
  EXPECT_EQ(WrittenText(dict), "<</B 2>>");
  Atom key;
  CosObject* value;
  // With A gone, only one entry remains, at index 0, so index 1 is out of bounds.
  EXPECT_EQ(RaisedBy(context, [&] { CosDictGetEntry(dict, 1, key, value); }), err::kArrayBounds);
  CosFree(dict);
}

// Each case puts FlateDecode under one key, either as a bare name or as an array of that many
// names. The flag is set only when at least one name is present, so an empty Filter array leaves
// the stream unfiltered.
TEST_F(CosTest, StreamFilteredFlagFollowsFilterThenF) {
  const struct {
    const char* key;
    bool asArray;
    int items;
    uint8_t filtered;
  } cases[] = {
      {"Filter", true, 0, 0},
      {"Filter", false, 1, 1},
      {"F", false, 1, 1},
      {"Filter", true, 2, 1},
  };
  for (const auto& c : cases) {
    CosObject* stream = CosNewDirectStream(document, 0);
    if (c.asArray) {
      CosObject* array = CosNewArray(document, 0, 0);
      for (int i = 0; i < c.items; ++i) {
        CosArrayAppend(array, CosNewName(document, 0, Name("FlateDecode")));
      }
      CosDictPut(stream, Name(c.key), array);
    } else {
      CosDictPut(stream, Name(c.key), CosNewName(document, 0, Name("FlateDecode")));
    }
    // The flag is recomputed here, after the dictionary entry is in place.
    CosStreamUpdateFiltered(stream);
    EXPECT_EQ(CosStreamIsFiltered(stream), c.filtered) << c.key << " " << c.items;
    CosFree(stream);
  }
}

// The copy keeps a reference as a reference, here 3 2 R, without loading its target. It also keeps
// the string's hex flag, the stream's data, and how the exact real and the whole number are
// written.
TEST_F(CosTest, CopyIsDeepAndDirect) {
  CosObject* dict = CosNewDict(document, 0, 0);
  CosDictPut(dict, Name("Ref"), CosNewReference(document, 3, 2));
  CosObject* hex = CosNewString(document, 0, "\x00\xab", 2);
  CosStringSetHex(hex, 1);
  CosDictPut(dict, Name("S"), hex);
  CosObject* stream = CosNewDirectStream(document, 1);
  StreamWrite(CosStreamGetData(stream), "abc", 3);
  CosDictPut(dict, Name("St"), stream);
  CosDictPut(dict, Name("R"), CosNewExactReal(document, 1e20));
  CosDictPut(dict, Name("W"), CosNewWholeNumber(document, 1e19));

  CosObject* copy = CosCopy(document, dict);
  // The copy has no container and is direct, although it is made in the same document as its
  // source.
  EXPECT_EQ(copy->parent, nullptr);
  EXPECT_FALSE(CosIsIndirect(copy));
  EXPECT_EQ(WrittenText(copy), WrittenText(dict));
  EXPECT_EQ(WrittenText(copy),
            "<</Ref 3 2 R/S<00ab>/St<<>>stream\r\nabc\nendstream"
            "/R 100000000000000000000.0/W 10000000000000000000>>");
  CosFree(copy);
  CosFree(dict);
}

TEST_F(CosTest, DeepNestingFreesWithoutRecursionAndCopiesUpToTheLimit) {
  // Far deeper than any stack could take recursively.
  CosObject* outer = CosNewArray(document, 0, 1);
  CosObject* inner = outer;
  for (int i = 0; i < 200000; ++i) {
    CosObject* next = CosNewArray(document, 0, 1);
    CosArrayAppend(inner, next);
    inner = next;
  }
  // CosCopy raises before it returns, so the CosFree around it never runs, and the 200000-deep
  // source is then freed on its own.
  EXPECT_EQ(RaisedBy(context, [&] { CosFree(CosCopy(document, outer)); }), err::kIllegalCosObject);
  CosFree(outer);

  // nested(d) builds d+1 arrays: the top one plus d levels below it. So nested(kCosMaxNesting) is
  // the deepest structure a copy accepts, and one level more is refused.
  auto nested = [&](uint32_t depth) {
    CosObject* top = CosNewArray(document, 0, 1);
    CosObject* at = top;
    for (uint32_t i = 0; i < depth; ++i) {
      CosObject* next = CosNewArray(document, 0, 1);
      CosArrayAppend(at, next);
      at = next;
    }
    return top;
  };
  CosObject* atLimit = nested(kCosMaxNesting);
  CosObject* copy = CosCopy(document, atLimit);
  // The copy is checked through its counted length against the bytes the source writes.
  EXPECT_EQ(CosWrittenLength(copy), WrittenText(atLimit).size());
  CosFree(copy);
  CosFree(atLimit);
  CosObject* beyond = nested(kCosMaxNesting + 1);
  EXPECT_EQ(RaisedBy(context, [&] { CosCopy(document, beyond); }), err::kIllegalCosObject);
  CosFree(beyond);
}

// Im1 is already taken, so the search goes on to Im2, and counter ends one past the number used,
// at 3.
TEST_F(CosTest, UniqueKeysReuseAnExistingReference) {
  CosObject* resources = CosNewDict(document, 0, 0);
  CosObject* taken = CosNewDict(document, 1, 0);
  CosObject* image = CosNewStream(document, 1, 0);
  CosDictPut(resources, Name("Im1"), taken);
  uint32_t counter = 1;
  const Atom key = DictAddUniqueKey(document, resources, "Im", counter, image);
  EXPECT_STREQ(AtomToString(context, key), "Im2");
  EXPECT_EQ(counter, 3u);
  // The same image is already under Im2, so its reference is found and that key is returned again,
  // with counter unchanged.
  EXPECT_EQ(DictAddUniqueKey(document, resources, "Im", counter, image), key);
  EXPECT_EQ(counter, 3u);
  CosObject* direct = CosNewDict(document, 0, 0);
  // Only an indirect object can be added under a key this way; a direct dictionary raises.
  EXPECT_EQ(RaisedBy(context, [&] { DictAddUniqueKey(document, resources, "Im", counter, direct); }),
            err::kInvalidObject);
  CosFree(direct);
  CosFree(resources);
}

TEST_F(CosTest, WrittenLengthEqualsTheBytesWritten) {
  auto string = [&](const std::string& bytes, bool hex) {
    CosObject* s = CosNewString(document, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    CosStringSetHex(s, hex);
    return s;
  };
  auto array = [&](std::initializer_list<CosObject*> items, uint32_t width = 0) {
    CosObject* a = CosNewArray(document, 0, 0);
    for (CosObject* item : items) CosArrayAppend(a, item);
    // reservedWidth pads the written array with spaces up to that many bytes. [ 1 2] is six bytes,
    // so a width of 20 adds fourteen spaces, and a width below the text's length, such as 4 for [
    // 123456], adds nothing.
    a->array.reservedWidth = width;
    return a;
  };
  CosObject* stream = CosNewDirectStream(document, 0);
  CosDictPut(stream, Name("Length"), CosNewInteger(document, 0, 4));
  StreamWrite(CosStreamGetData(stream), "q\nQ\n", 4);
  CosObject* dict = CosNewDict(document, 0, 0);
  // The space in the key and the # in the name are written as #20 and #23.
  CosDictPut(dict, Name("My Key"), CosNewReal(document, 0, -0.5));
  CosDictPut(dict, Name("N"), CosNewName(document, 0, Name("A#B")));

  const struct {
    CosObject* object;
    const char* text;
  } cases[] = {
      {CosNewInteger(document, 0, -2147483647 - 1), "-2147483648"},
      {CosNewReal(document, 0, 595.276), "595.276"},
      {CosNewBoolean(document, 0, 1), "true"},
      {CosNewBoolean(document, 0, 0), "false"},
      {CosNewName(document, 0, Name("My Font")), "/My#20Font"},
      {CosNewReference(document, 3, 0), "3 0 R"},
      // References to no object (past the table, entry 0) are null.
      {CosNewReference(document, 12, 0), "null"},
      {CosNewReference(document, 0, 0), "null"},
      // Reals read from a file keep their value; computed ones get at most
      // four decimals, truncated.
      {CosNewExactReal(document, 0.00048828), "0.00048828"},
      {CosNewExactReal(document, 37.38), "37.38"},
      {CosNewExactReal(document, -40000.25), "-40000.25"},
      {CosNewReal(document, 0, 0.00048828), "0.0004"},
      {CosNewReal(document, 0, -40000.25), "-40000"},
      // Past 32 bits a whole real keeps a point, an integer read there its
      // digits.
      {CosNewExactReal(document, 1e20), "100000000000000000000.0"},
      {CosNewExactReal(document, 9999999999.0), "9999999999.0"},
      {CosNewWholeNumber(document, 9999999999.0), "9999999999"},
      {CosNewWholeNumber(document, -1e19), "-10000000000000000000"},
      {CosNewReal(document, 0, 1e20), "100000000000000000000.0"},
      {string("", false), "()"},
      {string(std::string("a(b)\r\0", 6), false), "(a\\(b\\)\\r\\000)"},
      {string(std::string("\x00\xab", 2), true), "<00ab>"},
      {array({}), "[ ]"},
      {array({CosNewInteger(document, 0, 1), CosNewName(document, 0, Name("A")),
              string("x", false), CosNewReal(document, 0, 2.5), CosGetNull(document)}),
       "[ 1/A(x) 2.5 null]"},
      {array({CosNewInteger(document, 0, 1), CosNewInteger(document, 0, 2)}, 20),
       "[ 1 2]              "},
      {array({CosNewInteger(document, 0, 123456)}, 4), "[ 123456]"},
      {CosNewDict(document, 0, 0), "<<>>"},
      {dict, "<</My#20Key -0.5/N/A#23B>>"},
      {stream, "<</Length 4>>stream\r\nq\nQ\n\nendstream"},
  };
  // Freeing each case also frees what it holds: the arrays' items, the dictionary's entries and
  // the stream.
  for (const auto& c : cases) {
    EXPECT_EQ(WrittenText(c.object), c.text);
    EXPECT_EQ(CosWrittenLength(c.object), std::string(c.text).size()) << c.text;
    CosFree(c.object);
  }
}

// A document's objects come from a few large blocks of its own: a hundred
// thousand of them take a few dozen allocations, freed ones are taken again
// before any new block, and releasing the document gives everything back.
TEST(CosPoolTest, ObjectsComeFromFewBlocksThatGoWithTheDocument) {
  EngineContext* context = test::CreateCountingContext();
  // What the context keeps of a first document (its names) stays with it.
  DocFree(DocNew(context));
  // Blocks live before this document is made form the baseline that releasing it must return to.
  const int64_t contextBlocks = test::LiveBlocks();
  EngineDocument* document = DocNew(context);
  test::FailAllocation(0);
  CosObject* array = CosNewArray(document, 0, 100000);
  for (int32_t i = 0; i < 100000; ++i) CosArrayAppend(array, CosNewInteger(document, 0, i));
  // Fewer than sixty allocations for one array and a hundred thousand integers means the integers
  // cannot take one allocation each.
  EXPECT_LT(test::AllocationCount(), 60u);
  CosFree(array);
  test::FailAllocation(0);
  // The freed integers' room is taken again: three rounds of a thousand integers need no new
  // block.
  for (int round = 0; round < 3; ++round) {
    CosObject* again = CosNewArray(document, 0, 1000);
    for (int32_t i = 0; i < 1000; ++i) CosArrayAppend(again, CosNewInteger(document, 0, i));
    CosFree(again);
  }
  EXPECT_EQ(test::AllocationCount(), 3u);  // the three arrays' item lists
  DocFree(document);
  // Releasing the document returns every block it took, back to the baseline.
  EXPECT_EQ(test::LiveBlocks(), contextBlocks);
  DestroyEngineContext(context);
}

}  // namespace
}  // namespace tavex
