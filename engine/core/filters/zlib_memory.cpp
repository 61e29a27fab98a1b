// zlib on the engine's memory: its allocations go through the context's
// callbacks, so they count with the engine's own and fail as they do.
#include "engine/core/filters/filter_detail.h"

#include <cstdlib>

namespace tavex {
namespace {

// Called from inside zlib: never raises, a failure is a null that zlib
// turns into Z_MEM_ERROR.
voidpf ZlibAllocate(voidpf opaque, uInt items, uInt size) {
  auto* context = static_cast<EngineContext*>(opaque);
  const uint64_t bytes = uint64_t{items} * size;
  if (bytes == 0 || bytes > SIZE_MAX) return Z_NULL;
  return context->allocate ? context->allocate(static_cast<size_t>(bytes))
                           : std::malloc(static_cast<size_t>(bytes));
}

void ZlibFree(voidpf opaque, voidpf address) {
  EngineFree(static_cast<EngineContext*>(opaque), address);
}

}  // namespace

void ZlibUseEngineMemory(EngineContext* context, z_stream* zlib) {
  zlib->zalloc = ZlibAllocate;
  zlib->zfree = ZlibFree;
  zlib->opaque = context;
}

void RaiseZlibError(EngineContext* context, int result, ErrorCode code) {
  RaiseError(context, result == Z_MEM_ERROR ? err::kNotEnoughMemory : code);
}

}  // namespace tavex
