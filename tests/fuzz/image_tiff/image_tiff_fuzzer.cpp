// Counts the pages of arbitrary bytes as a TIFF and decodes the first few.
#include <algorithm>

#include "engine/content/importers/importers.h"
#include "tests/fuzz/image_decode_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavex;
  return DecodeFuzzInput(data, size, [](EngineStream* stream) {
    const uint32_t pages = TiffCountImages(stream->context, stream);
    for (uint32_t page = 0; page < std::min(pages, 3u); ++page) {
      StreamSeek(stream, 0);
      EngineRecover(
          stream->context,
          [&] {
            ImageFree(TiffLoadImage(stream, page));
            return 0;
          },
          [](ErrorCode) { return 0; });
    }
  });
}
