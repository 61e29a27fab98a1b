/*
 * Tests PointerVector, which holds void pointers, and ElementVector, which holds fixed-size
 * elements copied in and compared byte by byte. Both grow by the same rule, raise 7 for an index
 * out of range and 8 for a capacity below the count, and leave their contents untouched when they
 * raise. The fixture's three ints give distinct addresses to store.
 */
#include <vector>

#include "engine/core/base/vector.h"
#include "support/engine_fixture.h"

namespace tavex {
namespace {

using test::RaisedBy;

class VectorTest : public test::EngineTest {
 protected:
  // Copies only the first count items, so slots past count but within capacity are left out.
  std::vector<void*> Items(const PointerVector* vector) {
    return std::vector<void*>(vector->items, vector->items + vector->count);
  }
  int a = 0, b = 0, c = 0;
};

TEST_F(VectorTest, AppendGrowsByTheCommonRule) {
  PointerVector* vector = PointerVectorNew(context, 0);
  EXPECT_EQ(vector->items, nullptr);
  // Append returns the new item's index.
  for (uint32_t i = 0; i < 13; ++i) EXPECT_EQ(PointerVectorAppend(vector, &a), i);
  // 13 items give a capacity of 28, and one append to an empty vector gives 4, which fits twice
  // the old capacity plus four: 0, 4, 12, 28.
  EXPECT_EQ(vector->capacity, 28u);
  PointerVectorFree(vector);
}

TEST_F(VectorTest, InsertDeleteFindAndSwap) {
  PointerVector* vector = PointerVectorNew(context, 2);
  PointerVectorAppend(vector, &a);
  PointerVectorAppend(vector, &b);
  EXPECT_EQ(PointerVectorInsert(vector, &c, 0), 0u);
  EXPECT_EQ(Items(vector), (std::vector<void*>{&c, &a, &b}));
  // An index equal to count is allowed and appends, while count + 1 raises, as the next test
  // shows.
  EXPECT_EQ(PointerVectorInsert(vector, &a, 3), 3u);  // at count: appends
  EXPECT_EQ(PointerVectorFind(vector, &a), 1);         // the first of two
  EXPECT_EQ(PointerVectorFind(vector, nullptr), -1);
  // At this point the vector holds c, a, b, a; deleting index 3 drops the trailing a.
  PointerVectorDelete(vector, 3);                      // the last: moves nothing
  EXPECT_EQ(Items(vector), (std::vector<void*>{&c, &a, &b}));
  PointerVectorSwap(vector, 0, 2);
  EXPECT_EQ(Items(vector), (std::vector<void*>{&b, &a, &c}));
  PointerVectorRemove(vector, &a);
  PointerVectorRemove(vector, &a);  // absent: nothing
  EXPECT_EQ(Items(vector), (std::vector<void*>{&b, &c}));
  PointerVectorFree(vector);
}

TEST_F(VectorTest, BadIndicesAndCapacitiesRaiseAndChangeNothing) {
  PointerVector* vector = PointerVectorNew(context, 0);
  PointerVectorAppend(vector, &a);
  PointerVectorAppend(vector, &b);
  // With count 2, inserting at 3 is past count, deleting or swapping index 2 is at count, and a
  // capacity of 1 is below count.
  EXPECT_EQ(RaisedBy(context, [&] { PointerVectorInsert(vector, &c, 3); }), 7u);
  EXPECT_EQ(RaisedBy(context, [&] { PointerVectorDelete(vector, 2); }), 7u);
  EXPECT_EQ(RaisedBy(context, [&] { PointerVectorSwap(vector, 0, 2); }), 7u);
  EXPECT_EQ(RaisedBy(context, [&] { PointerVectorSetCapacity(vector, 1); }), 8u);
  EXPECT_EQ(Items(vector), (std::vector<void*>{&a, &b}));
  EXPECT_EQ(vector->capacity, 4u);
  PointerVectorFree(vector);
}

TEST_F(VectorTest, SetCountAndCapacity) {
  PointerVector* vector = PointerVectorNew(context, 0);
  // Growing the count sets the capacity to exactly 5, not by the growth rule, and fills the new
  // slots with null.
  PointerVectorSetCount(vector, 5);
  EXPECT_EQ(vector->capacity, 5u);
  EXPECT_EQ(Items(vector), std::vector<void*>(5, nullptr));
  PointerVectorSetCount(vector, 0);
  // Capacity 0 frees the items, so the next append starts again at 4.
  PointerVectorSetCapacity(vector, 0);
  EXPECT_EQ(vector->items, nullptr);
  PointerVectorAppend(vector, &a);
  EXPECT_EQ(vector->capacity, 4u);
  // Clear drops the storage as well as the items.
  PointerVectorClear(vector);
  EXPECT_EQ(vector->count, 0u);
  EXPECT_EQ(vector->capacity, 0u);
  PointerVectorFree(vector);
}

TEST_F(VectorTest, ElementsAreCopiedAndComparedByBytes) {
  struct Pair {
    int32_t x, y;
  };
  ElementVector* vector = ElementVectorNew(context, sizeof(Pair), 0);
  for (int32_t i = 0; i < 13; ++i) {
    const Pair pair{i, -i};
    EXPECT_EQ(ElementVectorAppend(vector, &pair), static_cast<uint32_t>(i));
  }
  EXPECT_EQ(vector->capacity, 28u);
  const Pair front{100, 100};
  ElementVectorInsert(vector, &front, 0);
  // Inserting at 0 shifted the 13 pairs up, so the last one, {12, -12}, is now at 13 and {5, -5}
  // is at 6.
  EXPECT_EQ(static_cast<Pair*>(ElementVectorAt(vector, 0))->x, 100);
  EXPECT_EQ(static_cast<Pair*>(ElementVectorAt(vector, 13))->x, 12);
  const Pair probe{5, -5};
  EXPECT_EQ(ElementVectorFind(vector, &probe), 6);
  const Pair absent{5, 5};
  EXPECT_EQ(ElementVectorFind(vector, &absent), -1);
  // With 14 elements, capacity 3 is below count and index 15 is past it.
  EXPECT_EQ(RaisedBy(context, [&] { ElementVectorSetCapacity(vector, 3); }), 8u);
  EXPECT_EQ(RaisedBy(context, [&] { ElementVectorInsert(vector, &probe, 15); }), 7u);
  ElementVectorClear(vector);
  // Clear frees the element storage.
  EXPECT_EQ(vector->data, nullptr);
  ElementVectorFree(vector);
}

}  // namespace
}  // namespace tavex
