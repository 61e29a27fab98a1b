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
