// The body shared by the image readers' fuzz targets: the bytes as a
// read-only stream given to one reader. The contract: no memory error, no
// hang, no exception through the C libraries, nothing worse than an engine
// error code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/content/images/images.h"

template <class Decode>
int DecodeFuzzInput(const uint8_t* data, size_t size, Decode&& decode) {
  using namespace tavex;
  EngineContext* context = CreateEngineContext();
  EngineStream* stream = StreamOpenBuffer(context, data, static_cast<uint32_t>(size));
  EngineRecover(
      context,
      [&] {
        decode(stream);
        return 0;
      },
      [](ErrorCode) { return 0; });
  StreamClose(stream);
  DestroyEngineContext(context);
  return 0;
}
