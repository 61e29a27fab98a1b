// Decodes arbitrary bytes as a BMP picture. The contract: no memory error,
// no hang, no exception through the C libraries, nothing worse than an
// engine error code.
#include <cstddef>
#include <cstdint>

#include "engine/content/importers/importers.h"

using namespace tavex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EngineContext* context = CreateEngineContext();
  EngineStream* stream = StreamOpenBuffer(context, data, static_cast<uint32_t>(size));
  EngineRecover(
      context,
      [&] {
        ImageFree(BmpLoadImage(stream));
        return 0;
      },
      [](ErrorCode) { return 0; });
  StreamClose(stream);
  DestroyEngineContext(context);
  return 0;
}
