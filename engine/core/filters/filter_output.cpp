// Bounded output and scratch memory shared by the decoders.
#include <cstring>

#include "engine/core/filters/filter_detail.h"

namespace tavex {

void FilterOutputWrite(FilterOutput* output, const void* bytes, uint32_t count) {
  // Comparing with the room left instead of adding written and count cannot overflow while written
  // stays within limit. A write too large raises before any byte reaches the destination.
  if (count > output->limit - output->written) {
    RaiseError(output->destination->context, output->code);
  }
  StreamWrite(output->destination, bytes, count);
  output->written += count;
}

Owned<uint8_t> NewScratchBlock(EngineContext* context, uint64_t size) {
  // Sizes beyond size_t raise. A zero size may give a null block without error.
  if (size > SIZE_MAX) RaiseError(context, err::kNotEnoughMemory);
  Owned<uint8_t> block{context,
                       static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(size)))};
  if (!block.get() && size > 0) RaiseError(context, err::kNotEnoughMemory);
  if (block.get()) std::memset(block.get(), 0, static_cast<size_t>(size));
  return block;
}

}  // namespace tavex
