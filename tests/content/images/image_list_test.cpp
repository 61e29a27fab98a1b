/*
 * Tests the document's image list. Appends get consecutive indices and separate XObjects. A 1-bit
 * image becomes a stencil mask, and a colour image can refer to such a mask by index. A
 * compression value outside the enumeration is refused without adding an image.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/content/images/images.h"
#include "support/document_fixture.h"

namespace tavex::test {
namespace {

class ImageListTest : public DocumentTest {
 protected:
  // A 4×2 single-component image filled with 0x5a. A bits value of 1 makes a mask candidate and 8
  // makes a gray image.
  RasterImage* Gray(uint32_t bits) {
    RasterImage* image = ImageNew(context, 4, 2, bits, 1);
    std::memset(image->pixels, 0x5a, size_t{image->rowBytes} * image->height);
    return image;
  }
};

TEST_F(ImageListTest, AppendsGiveConsecutiveIndicesAndSeparateObjects) {
  RasterImage* image = Gray(8);
  EXPECT_EQ(DocGetImageCount(document), 0u);
  const uint32_t first = DocAppendImage(image, document, kImageFlate);
  // Appending the same image twice must still give two distinct XObjects.
  const uint32_t second = DocAppendImage(image, document, kImageFlate);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 1u);
  EXPECT_NE(DocGetImage(document, 0)->xobject, DocGetImage(document, 1)->xobject);
  EXPECT_EQ(DocGetImage(document, 1)->maskFlag, 0);
  // Two images are listed, so index 2 is the first one out of range.
  EXPECT_EQ(RaisedBy(context, [&] { DocGetImage(document, 2); }), err::kOutOfBound);
  ImageFree(image);
}

TEST_F(ImageListTest, MasksAndMaskedImages) {
  RasterImage* mask = Gray(1);
  RasterImage* color = Gray(8);
  EXPECT_EQ(RaisedBy(context, [&] { DocAppendImageMask(color, document, kImageFlate); }),
            err::kColorImageAsMask);
  // Index 0 is out of range while the list is still empty.
  EXPECT_EQ(RaisedBy(context, [&] { DocAppendImageWithMask(color, document, kImageFlate, 0); }),
            err::kOutOfBound);
  const uint32_t plain = DocAppendImage(color, document, kImageFlate);
  const uint32_t stencil = DocAppendImageMask(mask, document, kImageFlate);
  EXPECT_EQ(DocGetImage(document, stencil)->maskFlag, 1);
  EXPECT_NE(WrittenText(DocGetImage(document, stencil)->xobject).find("/ImageMask true"),
            std::string::npos);
  // The index exists but holds a plain image, so it is refused as a mask, not as out of range.
  EXPECT_EQ(RaisedBy(context,
                     [&] { DocAppendImageWithMask(color, document, kImageFlate, plain); }),
            err::kNotValidMaskImage);
  EXPECT_EQ(RaisedBy(context, [&] {
              // An index equal to the count is one past the end.
              DocAppendImageWithMask(color, document, kImageFlate, DocGetImageCount(document));
            }),
            err::kOutOfBound);
  const uint32_t masked = DocAppendImageWithMask(color, document, kImageFlate, stencil);
  const std::string text = WrittenText(DocGetImage(document, masked)->xobject);
  // The masked image must refer to the mask's object number, with generation 0, as an indirect
  // reference.
  const std::string reference =
      "/Mask " + std::to_string(DocGetImage(document, stencil)->xobject->number) + " 0 R";
  EXPECT_NE(text.find(reference), std::string::npos) << text;
  ImageFree(mask);
  ImageFree(color);
}

TEST_F(ImageListTest, CompressionOutsideTheKnownValuesIsRefused) {
  RasterImage* image = Gray(8);
  EXPECT_EQ(RaisedBy(context,
                     [&] { DocAppendImage(image, document, static_cast<ImageCompression>(4)); }),
            err::kInvalidImageFormat);
  // The count stays 0, so a refused append leaves nothing behind.
  EXPECT_EQ(DocGetImageCount(document), 0u);
  ImageFree(image);
}

}  // namespace
}  // namespace tavex::test
