// Images written into a one-page PDF and read back by Poppler's pdfimages.
#pragma once

#include <string>
#include <vector>

#include "engine/content/images/images.h"
#include "support/engine_fixture.h"

namespace tavex::test {

// A picture as pdfimages extracted it: samples per pixel (1 bit per sample
// for a PBM, whose 1 bits are black), rows packed as in the file.
struct ExtractedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;  // 1 gray or bilevel, 3 RGB
  bool bilevel = false;
  std::vector<uint8_t> samples;
};

struct ImageRoundTrip {
  std::string pdfPath;
  std::string list;  // pdfimages -list
  std::vector<ExtractedImage> images;
};

// Appends each image with its compression to a new one-page document that
// shows them all, saves it in the folder and extracts the images again.
ImageRoundTrip RoundTripImages(EngineContext* context, const ScratchDir& folder,
                               const std::vector<const RasterImage*>& images,
                               const std::vector<ImageCompression>& compressions);

// Reads a PBM, PGM or PPM file (binary forms).
ExtractedImage ReadNetpbm(const std::string& path);

// The image's samples as pdfimages gives them: 1-bit rows complemented
// (PBM's 1 is black), row padding bits cleared.
std::vector<uint8_t> ExpectedSamples(const RasterImage* image);

// The extracted samples with a PBM's row padding bits cleared, and reduced
// to one channel when the source was gray and pdfimages wrote RGB.
std::vector<uint8_t> ExtractedSamples(const ExtractedImage& image, const RasterImage* source);

// Where two sample buffers first differ ("same" when they do not), for
// short failure messages.
std::string FirstDifference(const std::vector<uint8_t>& actual,
                            const std::vector<uint8_t>& expected);

// Deterministic pseudo-random bytes.
void FillRandom(uint8_t* bytes, size_t count, uint32_t seed);

}  // namespace tavex::test
