// Bounded output and scratch memory shared by the decoders.
#include <cstring>

#include "engine/core/filters/filter_internal.h"

namespace tavex {

void FilterOutputWrite(FilterOutput* output, const void* bytes, uint32_t count) {
  if (count > output->limit - output->written) {
    RaiseError(output->destination->context, output->code);
  }
  StreamWrite(output->destination, bytes, count);
  output->written += count;
}

EngineBlock::EngineBlock(EngineContext* context, uint64_t size) : context_(context) {
  if (size > SIZE_MAX) RaiseError(context, err::kNotEnoughMemory);
  data_ = static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(size)));
  // Decoding cannot go on without its scratch memory, whatever the context's
  // choice for other callers.
  if (!data_ && size > 0) RaiseError(context, err::kNotEnoughMemory);
  if (data_) std::memset(data_, 0, static_cast<size_t>(size));
}

}  // namespace tavex
