/*
 * Turns byte-per-pixel Pictures into the engine's packed 1-bit rows, and reads them back out of
 * PBM. EncodeJbig2 and Reconstruct both pack the picture first: the first runs the whole encoder
 * into a memory stream, the second runs only the analysis and paints each instance's symbol.
 * DecodeJbig2 writes the bytes to a scratch file, runs jbig2dec on it and parses the PBM that
 * jbig2dec produces.
 */
#include "content/jbig2/jbig2_pictures.h"

#include <sstream>

#include "engine/content/jbig2/jbig2.h"
#include "engine/content/jbig2/jbig2_encoder.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace tavex::test {

std::vector<uint8_t> PackRows(const Picture& picture, uint8_t padding) {
  const uint32_t rowBytes = (picture.width + 7) / 8;
  // Starting every byte at 0xFF keeps all pixels white until black ones are cleared.
  std::vector<uint8_t> rows(size_t{rowBytes} * picture.height, 0xFF);
  for (uint32_t y = 0; y < picture.height; ++y) {
    uint8_t* row = rows.data() + size_t{y} * rowBytes;
    if (picture.width % 8 != 0) {
      // The last byte keeps its high width % 8 bits white and takes the rest from padding; for
      // width 13, 0xFF00 >> 5 truncates to 0xF8 and padding is masked with 0x07.
      row[rowBytes - 1] = static_cast<uint8_t>(0xFF00u >> (picture.width % 8)) |
                          (padding & static_cast<uint8_t>(0xFFu >> (picture.width % 8)));
    }
    for (uint32_t x = 0; x < picture.width; ++x) {
      if (picture.black[size_t{y} * picture.width + x]) row[x / 8] &= ~(0x80u >> (x % 8));
    }
  }
  return rows;
}

std::string EncodeJbig2(EngineContext* context, const Picture& picture) {
  const std::vector<uint8_t> rows = PackRows(picture);
  EngineStream* stream = StreamNewMemory(context, 0);
  Jbig2EncodeBits(stream, picture.width, picture.height, (picture.width + 7) / 8, rows.data());
  std::string bytes(reinterpret_cast<const char*>(StreamGetBuffer(stream)), StreamGetSize(stream));
  StreamClose(stream);
  return bytes;
}

Picture Reconstruct(EngineContext* context, const Picture& picture) {
  const std::vector<uint8_t> rows = PackRows(picture);
  Jbig2Bitmap* page = Jbig2PageFromRows(context, picture.width, picture.height,
                                        (picture.width + 7) / 8, rows.data());
  Jbig2Encoder* encoder = Jbig2EncoderNew(context);
  Jbig2AnalysePage(encoder, page);
  Picture result(picture.width, picture.height);
  // Each instance ORs its symbol's black pixels at its (x, y); overlapping instances add black and
  // never erase it.
  for (uint32_t i = 0; i < encoder->instanceCount; ++i) {
    const Jbig2Instance& instance = encoder->instances[i];
    const Jbig2Symbol& symbol = encoder->symbols[instance.symbolIndex];
    for (uint32_t y = 0; y < symbol.height; ++y) {
      for (uint32_t x = 0; x < symbol.width; ++x) {
        if (Jbig2PixelIsBlack(symbol.bitmap, x, y)) result.Set(instance.x + x, instance.y + y);
      }
    }
  }
  Jbig2EncoderFree(encoder);
  Jbig2BitmapFree(context, page);
  return result;
}

Picture ParsePbm(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string magic;
  uint32_t width = 0, height = 0;
  in >> magic >> width >> height;
  in.get();
  Picture picture(width, height);
  // The size is read first, but anything other than binary P4, or too few data bytes, yields an
  // empty Picture.
  if (magic != "P4") return Picture();
  const uint32_t rowBytes = (width + 7) / 8;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < size_t{rowBytes} * height) return Picture();
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const auto byte = static_cast<uint8_t>(data[size_t{y} * rowBytes + x / 8]);
      // In P4, a set bit is black.
      if (byte & (0x80u >> (x % 8))) picture.Set(x, y);
    }
  }
  return picture;
}

Decoded DecodeJbig2(const std::string& data) {
  ScratchDir scratch;
  const std::string input = scratch.File("page.jb2");
  const std::string output = scratch.File("page.pbm");
  WriteFileBytes(input, data);
  Decoded decoded;
  // stderr is folded into the captured text, so diagnostics holds every message; status receives
  // the exit code.
  decoded.diagnostics = RunCommand("jbig2dec -e -t pbm -o '" + output + "' '" + input + "' 2>&1",
                                   &decoded.status);
  decoded.picture = ParsePbm(ReadFileBytes(output));
  return decoded;
}

}  // namespace tavex::test
