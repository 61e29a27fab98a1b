// Test pictures for the JBIG2 encoder, the encoder's own reconstruction of
// them, and jbig2dec as the oracle that decodes what the encoder wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/base/context.h"

namespace tavex::test {

// One byte per pixel, 1 black, rows from the top.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> black;

  Picture() = default;
  Picture(uint32_t w, uint32_t h) : width(w), height(h), black(size_t{w} * h, 0) {}
  void Set(uint32_t x, uint32_t y) { black[size_t{y} * width + x] = 1; }
  bool operator==(const Picture&) const = default;
};

// Rows packed as the engine takes them: 0 bits black, rowBytes per row; the
// padding bits past the width are set to `padding` to show they are ignored.
std::vector<uint8_t> PackRows(const Picture& picture, uint8_t padding = 0x00);
// The embedded JBIG2 data the encoder writes for the picture.
std::string EncodeJbig2(EngineContext* context, const Picture& picture);
// What the decoder must show: every instance's symbol ORed at its place.
Picture Reconstruct(EngineContext* context, const Picture& picture);

struct Decoded {
  Picture picture;
  std::string diagnostics;  // jbig2dec's messages; empty when it had none
  int status = 0;
};
// Decodes embedded data with `jbig2dec -e`.
Decoded DecodeJbig2(const std::string& data);
// A picture from PBM bytes (P4).
Picture ParsePbm(const std::string& bytes);

}  // namespace tavex::test
