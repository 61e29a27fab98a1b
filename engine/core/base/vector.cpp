/*
 * Two growable arrays: PointerVector holds void* items, ElementVector holds copies of
 * elementSize-byte elements, and both keep their storage in memory from EngineRealloc on their own
 * context. The count stays at or below the capacity. Append and Insert grow the capacity through
 * GrowCapacity only when the array is full, while SetCapacity resizes to an exact size and raises
 * when asked to go below the count. Clear frees the storage but keeps the vector usable, and Free
 * releases the storage and the vector object together.
 */
#include "engine/core/base/vector.h"

#include <cstring>

namespace tavex {
namespace {

// The capacity field is updated only after the reallocation returns, so it never claims room the
// items array lacks.
void GrowPointers(PointerVector* vector) {
  const uint32_t capacity = GrowCapacity(vector->capacity);
  vector->items = static_cast<void**>(
      EngineRealloc(vector->context, vector->items, size_t{capacity} * sizeof(void*)));
  vector->capacity = capacity;
}

void GrowElements(ElementVector* vector) {
  const uint32_t capacity = GrowCapacity(vector->capacity);
  vector->data = static_cast<uint8_t*>(EngineRealloc(
      vector->context, vector->data, size_t{capacity} * vector->elementSize));
  vector->capacity = capacity;
}

}  // namespace

// When the first reservation raises, the second callable frees the half-made vector. A capacity of
// 0 leaves items null until the first append grows it.
PointerVector* PointerVectorNew(EngineContext* context, uint32_t capacity) {
  auto* vector = static_cast<PointerVector*>(EngineAlloc(context, sizeof(PointerVector)));
  *vector = PointerVector{nullptr, 0, 0, context};
  if (capacity > 0) {
    EngineTry(
        context, [&] { PointerVectorSetCapacity(vector, capacity); },
        [&] { EngineFree(context, vector); });
  }
  return vector;
}

// A null vector is accepted and ignored.
void PointerVectorFree(PointerVector* vector) {
  if (!vector) return;
  EngineFree(vector->context, vector->items);
  EngineFree(vector->context, vector);
}

// Returns the index the item landed at, which is the old count.
uint32_t PointerVectorAppend(PointerVector* vector, void* item) {
  if (vector->count == vector->capacity) GrowPointers(vector);
  vector->items[vector->count] = item;
  return vector->count++;
}

// index may equal count, which appends. For count 3 and index 1, the memmove shifts the two
// pointers at 1 and 2 up by one slot; memmove is needed because the ranges overlap.
uint32_t PointerVectorInsert(PointerVector* vector, void* item, uint32_t index) {
  if (index > vector->count) RaiseError(vector->context, err::kOutOfBound);
  if (vector->count == vector->capacity) GrowPointers(vector);
  std::memmove(vector->items + index + 1, vector->items + index,
               (vector->count - index) * sizeof(void*));
  vector->items[index] = item;
  ++vector->count;
  return index;
}

// Shifts the tail down by one over the deleted slot; the capacity is never reduced.
void PointerVectorDelete(PointerVector* vector, uint32_t index) {
  if (index >= vector->count) RaiseError(vector->context, err::kOutOfBound);
  std::memmove(vector->items + index, vector->items + index + 1,
               (vector->count - index - 1) * sizeof(void*));
  --vector->count;
}

// Only the first occurrence is removed, and an absent item changes nothing.
void PointerVectorRemove(PointerVector* vector, const void* item) {
  const int32_t index = PointerVectorFind(vector, item);
  if (index >= 0) PointerVectorDelete(vector, static_cast<uint32_t>(index));
}

// Matches by pointer identity; -1 when absent.
int32_t PointerVectorFind(const PointerVector* vector, const void* item) {
  for (uint32_t i = 0; i < vector->count; ++i) {
    if (vector->items[i] == item) return static_cast<int32_t>(i);
  }
  return -1;
}

void PointerVectorSwap(PointerVector* vector, uint32_t i, uint32_t j) {
  if (i >= vector->count || j >= vector->count) RaiseError(vector->context, err::kOutOfBound);
  void* item = vector->items[i];
  vector->items[i] = vector->items[j];
  vector->items[j] = item;
}

// Grows to exactly count when needed, sets the newly exposed slots to null, and on shrinking only
// lowers count.
void PointerVectorSetCount(PointerVector* vector, uint32_t count) {
  if (count > vector->capacity) PointerVectorSetCapacity(vector, count);
  for (uint32_t i = vector->count; i < count; ++i) vector->items[i] = nullptr;
  vector->count = count;
}

// Sets an exact size, unlike the growth rule used by appends; it refuses any size that would drop
// live items.
void PointerVectorSetCapacity(PointerVector* vector, uint32_t capacity) {
  if (capacity < vector->count) RaiseError(vector->context, err::kCannotChangeCapacity);
  vector->items = static_cast<void**>(
      EngineRealloc(vector->context, vector->items, size_t{capacity} * sizeof(void*)));
  vector->capacity = capacity;
}

// The vector object survives with no storage, ready to be filled again.
void PointerVectorClear(PointerVector* vector) {
  EngineFree(vector->context, vector->items);
  vector->items = nullptr;
  vector->count = 0;
  vector->capacity = 0;
}

// Same construction and cleanup-on-failure as PointerVectorNew, with every element elementSize
// bytes wide.
ElementVector* ElementVectorNew(EngineContext* context, uint32_t elementSize, uint32_t capacity) {
  auto* vector = static_cast<ElementVector*>(EngineAlloc(context, sizeof(ElementVector)));
  *vector = ElementVector{nullptr, 0, 0, elementSize, context};
  if (capacity > 0) {
    EngineTry(
        context, [&] { ElementVectorSetCapacity(vector, capacity); },
        [&] { EngineFree(context, vector); });
  }
  return vector;
}

void ElementVectorFree(ElementVector* vector) {
  if (!vector) return;
  EngineFree(vector->context, vector->data);
  EngineFree(vector->context, vector);
}

// Appending is an insert at index count, so it shares the bounds check and growth.
uint32_t ElementVectorAppend(ElementVector* vector, const void* element) {
  return ElementVectorInsert(vector, element, vector->count);
}

// The element's bytes are copied in with memcpy after the tail has been moved up; the vector keeps
// no pointer to the caller's element.
uint32_t ElementVectorInsert(ElementVector* vector, const void* element, uint32_t index) {
  if (index > vector->count) RaiseError(vector->context, err::kOutOfBound);
  if (vector->count == vector->capacity) GrowElements(vector);
  const size_t size = vector->elementSize;
  std::memmove(ElementVectorAt(vector, index + 1), ElementVectorAt(vector, index),
               (vector->count - index) * size);
  std::memcpy(ElementVectorAt(vector, index), element, size);
  ++vector->count;
  return index;
}

// Equality is raw byte equality over elementSize bytes, so any padding bytes inside an element
// take part in the comparison.
int32_t ElementVectorFind(const ElementVector* vector, const void* element) {
  for (uint32_t i = 0; i < vector->count; ++i) {
    if (std::memcmp(ElementVectorAt(vector, i), element, vector->elementSize) == 0) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Like PointerVectorSetCapacity, the byte size is capacity times elementSize, computed in size_t.
void ElementVectorSetCapacity(ElementVector* vector, uint32_t capacity) {
  if (capacity < vector->count) RaiseError(vector->context, err::kCannotChangeCapacity);
  vector->data = static_cast<uint8_t*>(EngineRealloc(
      vector->context, vector->data, size_t{capacity} * vector->elementSize));
  vector->capacity = capacity;
}

// Frees the element storage and resets both counters, leaving elementSize in place.
void ElementVectorClear(ElementVector* vector) {
  EngineFree(vector->context, vector->data);
  vector->data = nullptr;
  vector->count = 0;
  vector->capacity = 0;
}

}  // namespace tavex
