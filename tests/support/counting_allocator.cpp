#include "support/counting_allocator.h"

#include <cstdlib>

namespace tavex::test {
namespace {

int64_t live = 0;
uint64_t allocations = 0;
uint64_t failingAllocation = 0;

constexpr uint32_t kReservedFrames = 256;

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
  live = 0;
  EngineContext* context = CreateEngineContextEx(Allocate, Reallocate, Free, nullptr, nullptr);
  // The frame stack is made deep enough up front that no frame is refused:
  // a frame that cannot be pushed skips its own clean-up, which is not
  // what these tests look at.
  for (uint32_t i = 0; i < kReservedFrames; ++i) PushTryFrame(context);
  for (uint32_t i = 0; i < kReservedFrames; ++i) PopTryFrame(context);
  return context;
}

void FailAllocation(uint64_t nth) {
  allocations = 0;
  failingAllocation = nth;
}

int64_t LiveBlocks() { return live; }

uint64_t AllocationCount() { return allocations; }

}  // namespace tavex::test
