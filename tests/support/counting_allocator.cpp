#include "support/counting_allocator.h"

#include <cstdlib>

namespace tavex::test {
namespace {

int64_t live = 0;
uint64_t allocations = 0;
uint64_t failingAllocation = 0;

bool Refuse() { return ++allocations == failingAllocation; }

void* Allocate(size_t size) {
  if (Refuse()) return nullptr;
  void* block = std::malloc(size);
  if (block) ++live;
  return block;
}

void* Reallocate(void* pointer, size_t size) {
  if (Refuse()) return nullptr;
  return std::realloc(pointer, size);
}

void Free(void* pointer) {
  --live;
  std::free(pointer);
}

}  // namespace

EngineContext* CreateCountingContext() {
  FailAllocation(0);
  return CreateEngineContextEx(Allocate, Reallocate, Free, nullptr, nullptr);
}

void FailAllocation(uint64_t nth) {
  allocations = 0;
  failingAllocation = nth;
}

int64_t LiveBlocks() { return live; }

}  // namespace tavex::test
