// An allocator for engine contexts that counts live blocks and can refuse
// one chosen allocation, for tests of clean-up on every failure path.
#pragma once

#include <cstdint>

#include "engine/core/base/context.h"

namespace tavex::test {

// A context whose allocations are counted, from zero; one such context is
// used at a time.
EngineContext* CreateCountingContext();
// Makes the nth allocation from now on fail (raising "Not Enough Memory"
// in the engine); 0 lets every allocation succeed.
void FailAllocation(uint64_t nth);
// Allocations and reallocations asked for since the last FailAllocation.
uint64_t AllocationCount();
// Blocks allocated through the counting context and not yet freed.
int64_t LiveBlocks();

}  // namespace tavex::test
