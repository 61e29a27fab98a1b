// Builds enhanced metafiles byte by byte for the player's tests, fuzz seeds
// and benchmark.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tavex::test {

class EmfBuilder {
 public:
  explicit EmfBuilder(uint16_t handles = 4) : handles_(handles) {
    // ENHMETAHEADER (108 bytes): bounds 0,0-99,99, " EMF", version 1.0,
    // device 1920 x 1080 pixels of 508 x 285 mm.
    Record(1, {0, 0, 99, 99, 0, 0, 2646, 2646, 0x464D4520, 0x10000, 0, 0, handles, 0, 0, 0, 1920,
               1080, 508, 285, 0, 0, 0, 508000, 285000});
  }

  // A record of the type with 32-bit fields.
  EmfBuilder& Record(uint32_t type, std::initializer_list<int64_t> fields) {
    Put(type);
    Put(static_cast<uint32_t>(8 + fields.size() * 4));
    for (int64_t field : fields) Put(static_cast<uint32_t>(field));
    ++records_;
    return *this;
  }

  // A record of the type with raw bytes after type and size, padded to 4.
  EmfBuilder& Raw(uint32_t type, const std::vector<uint8_t>& body) {
    const size_t padded = (body.size() + 3) / 4 * 4;
    Put(type);
    Put(static_cast<uint32_t>(8 + padded));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    bytes_.resize(bytes_.size() + padded - body.size());
    ++records_;
    return *this;
  }

  // STRETCHDIBITS of a bottom-up 24-bit picture (rgb rows from the top,
  // three bytes a pixel) into the destination x, y, cx, cy with SRCCOPY.
  EmfBuilder& StretchDiBits(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t width,
                            int32_t height, const std::vector<uint8_t>& rgb) {
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> bits(stride * static_cast<uint32_t>(height));
    for (int32_t row = 0; row < height; ++row)
      for (int32_t column = 0; column < width; ++column)
        for (int c = 0; c < 3; ++c)
          bits[(height - 1 - row) * stride + column * 3 + c] = rgb[(row * width + column) * 3 + 2 - c];
    const uint32_t header[10] = {40, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                 1 | (24 << 16), 0, static_cast<uint32_t>(bits.size()), 0, 0, 0, 0};
    std::vector<uint8_t> body = Words({0, 0, 0, 0, x, y, 0, 0, width, height, 80, 40, 120,
                                       static_cast<int64_t>(bits.size()), 0, 0x00CC0020, cx, cy});
    Append(body, header, sizeof header);
    body.insert(body.end(), bits.begin(), bits.end());
    return Raw(81, body);
  }

  // EXTCREATEFONTINDIRECTW: a LOGFONT of the height (negative: the em) and
  // face, regular weight, into the slot.
  EmfBuilder& Font(uint32_t slot, int32_t height, const char* face, int32_t escapement = 0) {
    std::vector<uint8_t> body = Words({slot, height, 0, escapement, escapement, 400, 0, 0});
    std::vector<uint8_t> name(64);
    for (size_t i = 0; face[i] != 0 && i < 31; ++i) name[2 * i] = static_cast<uint8_t>(face[i]);
    body.insert(body.end(), name.begin(), name.end());
    return Raw(82, body);
  }

  // EXTTEXTOUTW of ASCII text at x, y with one advance per character, or
  // the font's own advances when there are none.
  EmfBuilder& TextOut(int32_t x, int32_t y, const char* text, const std::vector<int32_t>& dx = {}) {
    const size_t count = std::strlen(text);
    const size_t stringBytes = (count * 2 + 3) / 4 * 4;
    std::vector<uint8_t> body =
        Words({0, 0, 0, 0, 1, 0x3F800000, 0x3F800000, x, y, static_cast<int64_t>(count), 76, 0, 0,
               0, 0, 0, dx.empty() ? 0 : static_cast<int64_t>(76 + stringBytes)});
    std::vector<uint8_t> string(stringBytes);
    for (size_t i = 0; i < count; ++i) string[2 * i] = static_cast<uint8_t>(text[i]);
    body.insert(body.end(), string.begin(), string.end());
    for (int32_t advance : dx) Append(body, &advance, 4);
    return Raw(84, body);
  }

  // Appends EMR_EOF and fills in the header's byte and record counts.
  std::vector<uint8_t> Finish() {
    Record(14, {0, 16, 20});
    std::vector<uint8_t> out = bytes_;
    const auto size = static_cast<uint32_t>(out.size());
    std::memcpy(out.data() + 48, &size, 4);
    std::memcpy(out.data() + 52, &records_, 4);
    std::memcpy(out.data() + 56, &handles_, 2);
    return out;
  }

  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  static std::vector<uint8_t> Words(std::initializer_list<int64_t> words) {
    std::vector<uint8_t> bytes;
    for (int64_t word : words) {
      const auto value = static_cast<uint32_t>(word);
      Append(bytes, &value, 4);
    }
    return bytes;
  }
  static void Append(std::vector<uint8_t>& bytes, const void* data, size_t size) {
    const auto* begin = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), begin, begin + size);
  }

  void Put(uint32_t value) {
    const size_t at = bytes_.size();
    bytes_.resize(at + 4);
    std::memcpy(bytes_.data() + at, &value, 4);
  }

  std::vector<uint8_t> bytes_;
  uint32_t records_ = 0;
  uint16_t handles_;
};

// Float fields as their bit patterns, for transform records.
inline int64_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

}  // namespace tavex::test
