/*
 * Checks images against Poppler's pdfimages. RoundTripImages draws each image on one page, saves
 * the document and collects pdfimages' listing and extracted files. ReadNetpbm loads each
 * extracted file. ExpectedSamples and ExtractedSamples bring both sides to one form: 1-bit samples
 * inverted, row padding cleared and gray kept single-channel. FirstDifference then compares the
 * two. FillRandom gives repeatable test pixels.
 */
#include "content/images/image_oracle.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/document/document.h"
#include "engine/core/objects/xref.h"
#include "engine/core/save/save.h"
#include "support/pdf_builder.h"

namespace tavex::test {

ImageRoundTrip RoundTripImages(EngineContext* context, const ScratchDir& folder,
                               const std::vector<const RasterImage*>& images,
                               const std::vector<ImageCompression>& compressions) {
  std::string content;
  for (size_t i = 0; i < images.size(); ++i) {
    // Each image is drawn 10 units square, stacked 10 units apart. The names Im0, Im1 and so on
    // match the XObject keys added below, so every image is drawn and pdfimages finds it.
    content += "q 10 0 0 10 0 " + std::to_string(i * 10) + " cm /Im" + std::to_string(i) +
               " Do Q\n";
  }
  PdfBuild build = OnePageDocument(content);
  const std::string source = BuildPdf(build);
  EngineDocument* document =
      DocOpenMemory(context, source.data(), static_cast<uint32_t>(source.size()));
  // Object 3 is taken to be the page of the built one-page document.
  CosObject* page = CosLoadIndirect(document, 3);
  CosObject* xobjects = CosNewDict(document, 0, 4);
  for (size_t i = 0; i < images.size(); ++i) {
    // Compressions are read in parallel with the images, so that list must be at least as long.
    const uint32_t index = DocAppendImage(images[i], document, compressions[i]);
    const std::string name = "Im" + std::to_string(i);
    CosDictPut(xobjects, AtomFromString(context, name.c_str()),
               DocGetImage(document, index)->xobject);
  }
  CosObject* resourceDict = CosNewDict(document, 0, 1);
  CosDictPut(resourceDict, AtomFromString(context, "XObject"), xobjects);
  CosDictPut(page, AtomFromString(context, "Resources"), resourceDict);
  ImageRoundTrip result;
  result.pdfPath = folder.File("images.pdf");
  DocSaveToFile(document, result.pdfPath.c_str());
  DocFree(document);

  // Stderr is folded in so that pdfimages' complaints show up in failure messages.
  result.list = RunCommand("pdfimages -list '" + result.pdfPath + "' 2>&1");
  const std::string prefix = folder.File("extracted");
  RunCommand("pdfimages '" + result.pdfPath + "' '" + prefix + "' 2>&1");
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    // Only files starting with "extracted" are kept. They are sorted by name so the numbered
    // outputs line up with the image order.
    if (entry.path().filename().string().rfind("extracted", 0) == 0) {
      files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) result.images.push_back(ReadNetpbm(file));
  return result;
}

ExtractedImage ReadNetpbm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  ExtractedImage image;
  uint32_t maxValue = 1;
  in >> image.width >> image.height;
  // A PBM header has no maximum value; the byte read by get() is the single whitespace that ends
  // the header. Samples are read as one byte each, so maximum values above 255 are not handled.
  if (magic != "P4") in >> maxValue;
  in.get();
  image.bilevel = magic == "P4";
  image.channels = magic == "P6" ? 3 : 1;
  const size_t rowBytes =
      image.bilevel ? (image.width + 7) / 8 : size_t{image.width} * image.channels;
  image.samples.resize(rowBytes * image.height);
  in.read(reinterpret_cast<char*>(image.samples.data()),
          static_cast<std::streamsize>(image.samples.size()));
  return image;
}

namespace {

void ClearPadding(std::vector<uint8_t>& samples, uint32_t width, uint32_t height) {
  const uint32_t rowBytes = (width + 7) / 8;
  const uint32_t tailBits = width % 8;
  if (tailBits == 0 || rowBytes == 0) return;
  // Keeps only the pixel bits of each row's last byte. For width 37 there are 5 tail bits, and
  // 0xFF << 3 gives 0xF8. The padding bits may differ between the two sides and must not count.
  const auto keep = static_cast<uint8_t>(0xFF << (8 - tailBits));
  for (uint32_t y = 0; y < height; ++y) samples[size_t{y} * rowBytes + rowBytes - 1] &= keep;
}

}  // namespace

std::vector<uint8_t> ExpectedSamples(const RasterImage* image) {
  std::vector<uint8_t> samples(image->pixels,
                               image->pixels + size_t{image->rowBytes} * image->height);
  if (image->bitsPerComponent != 1) return samples;
  // The engine's 0 bit is black and a PBM's 1 is black, so every byte is complemented before its
  // padding is cleared.
  for (uint8_t& byte : samples) byte = static_cast<uint8_t>(~byte);
  ClearPadding(samples, image->width, image->height);
  return samples;
}

std::vector<uint8_t> ExtractedSamples(const ExtractedImage& image, const RasterImage* source) {
  std::vector<uint8_t> samples = image.samples;
  if (image.bilevel) ClearPadding(samples, image.width, image.height);
  if (source->components == 1 && image.channels == 3) {
    // A gray source that pdfimages wrote as RGB is compared through the first channel of each
    // triple.
    std::vector<uint8_t> gray(samples.size() / 3);
    for (size_t i = 0; i < gray.size(); ++i) gray[i] = samples[3 * i];
    return gray;
  }
  return samples;
}

std::string FirstDifference(const std::vector<uint8_t>& actual,
                            const std::vector<uint8_t>& expected) {
  // A size mismatch is reported before any byte, since indexing both buffers needs equal lengths.
  if (actual.size() != expected.size()) {
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
  }
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      return "byte " + std::to_string(i) + ": " + std::to_string(actual[i]) + " instead of " +
             std::to_string(expected[i]);
    }
  }
  return "same";
}

void FillRandom(uint8_t* bytes, size_t count, uint32_t seed) {
  // The odd multiplier spreads neighbouring seeds apart. Adding 1 keeps seed 0 from starting at
  // state 0, which xorshift never leaves.
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < count; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Each step is a 32-bit xorshift with shifts 13, 17 and 5. Its top byte is taken as the
    // output.
    bytes[i] = static_cast<uint8_t>(state >> 24);
  }
}

}  // namespace tavex::test
