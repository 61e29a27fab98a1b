// Counts the pages of arbitrary bytes as a TIFF and decodes the first few.
// The contract: no memory error, no hang, no exception through libtiff,
// nothing worse than an engine error code.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/content/importers/importers.h"

using namespace tavex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EngineContext* context = CreateEngineContext();
  EngineStream* stream = StreamOpenBuffer(context, data, static_cast<uint32_t>(size));
  const uint32_t pages = EngineRecover(
      context, [&] { return TiffCountImages(context, stream); }, [](ErrorCode) { return 0u; });
  for (uint32_t page = 0; page < std::min(pages, 3u); ++page) {
    StreamSeek(stream, 0);
    EngineRecover(
        context,
        [&] {
          ImageFree(TiffLoadImage(stream, page));
          return 0;
        },
        [](ErrorCode) { return 0; });
  }
  StreamClose(stream);
  DestroyEngineContext(context);
  return 0;
}
