// A set of object numbers, one bit each, for walks over object graphs that a
// hostile file may make cyclic. The memory is released on every path.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/base/context.h"

namespace tavex {

class VisitedObjects {
 public:
  explicit VisitedObjects(EngineContext* context) : context_(context) {}
  ~VisitedObjects() { EngineFree(context_, bits_); }
  VisitedObjects(const VisitedObjects&) = delete;
  VisitedObjects& operator=(const VisitedObjects&) = delete;

  // True the first time a number is marked.
  bool Mark(uint32_t number) {
    const uint32_t byte = number / 8;
    if (byte >= bytes_) Grow(byte + 1);
    const uint8_t bit = static_cast<uint8_t>(1u << (number % 8));
    if (bits_[byte] & bit) return false;
    bits_[byte] |= bit;
    return true;
  }

 private:
  void Grow(uint32_t bytes) {
    bytes = std::max(bytes, bytes_ * 2);
    bits_ = static_cast<uint8_t*>(EngineRealloc(context_, bits_, bytes));
    std::memset(bits_ + bytes_, 0, bytes - bytes_);
    bytes_ = bytes;
  }

  EngineContext* context_;
  uint8_t* bits_ = nullptr;
  uint32_t bytes_ = 0;
};

}  // namespace tavex
