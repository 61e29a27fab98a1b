// Growable arrays of pointers and of fixed-size elements, allocated through
// their context and grown by the engine's common rule.
#pragma once

#include <cstdint>

#include "engine/core/base/context.h"

namespace tavex {

// Does not own what its items point to.
struct PointerVector {
  void** items;
  uint32_t count;
  uint32_t capacity;
  EngineContext* context;
};

struct ElementVector {
  uint8_t* data;
  uint32_t count;
  uint32_t capacity;
  uint32_t elementSize;
  EngineContext* context;
};

// A work list on the stack whose item array is freed on every path.
struct ScopedPointerVector {
  explicit ScopedPointerVector(EngineContext* context) : vector{nullptr, 0, 0, context} {}
  ~ScopedPointerVector() { EngineFree(vector.context, vector.items); }
  ScopedPointerVector(const ScopedPointerVector&) = delete;
  ScopedPointerVector& operator=(const ScopedPointerVector&) = delete;
  PointerVector vector;
};

PointerVector* PointerVectorNew(EngineContext* context, uint32_t capacity);
void PointerVectorFree(PointerVector* vector);
uint32_t PointerVectorAppend(PointerVector* vector, void* item);
uint32_t PointerVectorInsert(PointerVector* vector, void* item, uint32_t index);
void PointerVectorDelete(PointerVector* vector, uint32_t index);
void PointerVectorRemove(PointerVector* vector, const void* item);
int32_t PointerVectorFind(const PointerVector* vector, const void* item);
void PointerVectorSwap(PointerVector* vector, uint32_t i, uint32_t j);
void PointerVectorSetCount(PointerVector* vector, uint32_t count);
void PointerVectorSetCapacity(PointerVector* vector, uint32_t capacity);
void PointerVectorClear(PointerVector* vector);

ElementVector* ElementVectorNew(EngineContext* context, uint32_t elementSize, uint32_t capacity);
void ElementVectorFree(ElementVector* vector);
uint32_t ElementVectorAppend(ElementVector* vector, const void* element);
uint32_t ElementVectorInsert(ElementVector* vector, const void* element, uint32_t index);
int32_t ElementVectorFind(const ElementVector* vector, const void* element);
void ElementVectorSetCapacity(ElementVector* vector, uint32_t capacity);
void ElementVectorClear(ElementVector* vector);

inline void* ElementVectorAt(const ElementVector* vector, uint32_t index) {
  return vector->data + static_cast<size_t>(index) * vector->elementSize;
}

}  // namespace tavex
