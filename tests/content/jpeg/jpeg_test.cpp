/*
 * Round-trips 33 × 17 test images of 1, 3 and 4 components through the JPEG encoder and loader to
 * check that their shape survives. Also checks that failing output streams surface as engine error
 * codes rather than escaping the encoder.
 */
#include <gtest/gtest.h>

#include "content/images/image_oracle.h"
#include "engine/content/jpeg/jpeg.h"
#include "engine/core/base/owned.h"

namespace tavex::test {
namespace {

class JpegTest : public EngineTest {
 protected:
  RasterImage* Picture(uint32_t components) {
    RasterImage* image = ImageNew(context, 33, 17, 8, components);
    for (uint32_t y = 0; y < image->height; ++y) {
      uint8_t* row = ImageGetRow(image, y);
      // Bytes 4y + i wrap modulo 256, giving each row a different ramp.
      for (uint32_t i = 0; i < image->rowBytes; ++i) row[i] = static_cast<uint8_t>(4 * y + i);
    }
    return image;
  }
};

TEST_F(JpegTest, EncodedPicturesDecodeToTheirShape) {
  for (uint32_t components : {1u, 3u, 4u}) {
    RasterImage* image = Picture(components);
    Owned<EngineStream> stream{StreamNewMemory(context, 0)};
    JpegEncodeImage(image, stream.get(), 65);
    // Rewinds the memory stream so the loader reads from its first byte.
    StreamSeek(stream.get(), 0);
    RasterImage* decoded = JpegLoadImage(stream.get());
    EXPECT_EQ(decoded->width, 33u);
    EXPECT_EQ(decoded->height, 17u);
    EXPECT_EQ(decoded->components, components);
    ImageFree(decoded);
    ImageFree(image);
  }
}

// A write callback that raises kIoError on its first call, so the encoder's first write fails.
uint32_t RaisingWrite(EngineContext* context, void*, const void*, uint32_t) {
  RaiseError(context, err::kIoError);
}

// A failing output ends the encoding without any exception crossing
// libjpeg: a short write as libjpeg's own error (17), a raise with its code.
TEST_F(JpegTest, OutputFailuresComeBackAsEngineCodes) {
  RasterImage* image = Picture(3);
  const uint8_t buffer[16] = {};
  // Writes into this fixed 16-byte buffer stream fall short, which the encoder reports as
  // kLoadJpegFile.
  EngineStream* readOnly = StreamOpenBuffer(context, buffer, sizeof buffer);
  EXPECT_EQ(RaisedBy(context, [&] { JpegEncodeImage(image, readOnly, 65); }),
            err::kLoadJpegFile);
  StreamClose(readOnly);
  EngineStream* raising = StreamNewCallback(context, nullptr, &RaisingWrite, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(RaisedBy(context, [&] { JpegEncodeImage(image, raising, 65); }), err::kIoError);
  StreamClose(raising);
  ImageFree(image);
}

}  // namespace
}  // namespace tavex::test
