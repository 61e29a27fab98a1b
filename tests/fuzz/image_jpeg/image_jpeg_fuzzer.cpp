// Decodes arbitrary bytes as a JPEG picture.
#include "engine/content/jpeg/jpeg.h"
#include "tests/fuzz/image_decode_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return DecodeFuzzInput(data, size, [](tavex::EngineStream* stream) {
    tavex::ImageFree(tavex::JpegLoadImage(stream));
  });
}
