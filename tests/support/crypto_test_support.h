// Helpers shared by the cipher and digest tests: hex conversion and test
// bytes (outside tools run through RunCommand of pdf_builder.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/pdf_builder.h"

namespace tavex::test {

using Bytes = std::vector<uint8_t>;

inline Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (size_t n = 0; n + 1 < hex.size(); n += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(n, 2), nullptr, 16)));
  }
  return bytes;
}

inline std::string ToHex(const uint8_t* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t n = 0; n < length; ++n) {
    hex += kDigits[bytes[n] >> 4];
    hex += kDigits[bytes[n] & 15];
  }
  return hex;
}

inline std::string ToHex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

inline std::string ToHex(const std::string& bytes) {
  return ToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

inline Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Deterministic bytes for test data: a simple linear congruential sequence.
inline Bytes PatternBytes(size_t length, uint32_t seed) {
  Bytes bytes(length);
  for (auto& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

}  // namespace tavex::test
