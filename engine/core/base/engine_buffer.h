// A growable byte buffer on the engine's allocator that frees itself when a
// raise unwinds past it.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/base/context.h"

namespace tavex {

class EngineBuffer {
 public:
  explicit EngineBuffer(EngineContext* context) : context_(context) {}
  ~EngineBuffer() { EngineFree(context_, data_); }
  EngineBuffer(const EngineBuffer&) = delete;
  EngineBuffer& operator=(const EngineBuffer&) = delete;

  void Push(uint8_t byte) {
    if (size_ == capacity_) Reserve(capacity_ < 64 ? 64 : capacity_ * 2);
    data_[size_++] = byte;
  }
  void Append(const void* bytes, size_t count) {
    if (size_ + count > capacity_) Reserve(size_ + count > capacity_ * 2 ? size_ + count : capacity_ * 2);
    if (count > 0) std::memcpy(data_ + size_, bytes, count);
    size_ += count;
  }
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  void Clear() { size_ = 0; }
  // Hands the bytes, NUL-terminated, to the caller, who frees them with
  // EngineFree.
  char* ReleaseText() {
    Push(0);
    char* text = reinterpret_cast<char*>(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
    return text;
  }

 private:
  void Reserve(size_t capacity) {
    data_ = static_cast<uint8_t*>(EngineRealloc(context_, data_, capacity));
    capacity_ = capacity;
  }
  EngineContext* context_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace tavex
