// The one owner of what the engine hands out: a Cos object (released with
// CosFree), an engine stream (StreamClose) or a block of engine memory
// (EngineFree through its context). It releases what it holds when its scope
// ends, also when a raise unwinds past it, unless Release has handed the
// pointer on.
#pragma once

#include <type_traits>
#include <utility>

#include "engine/core/base/context.h"
#include "engine/core/base/stream.h"
#include "engine/core/objects/cos.h"

namespace tavex {

// Cos objects and streams know their context; memory blocks do not.
template <class T>
inline constexpr bool kReleasesItself =
    std::is_same_v<T, CosObject> || std::is_same_v<T, EngineStream>;

template <class T>
class Owned {
 public:
  explicit Owned(T* pointer)
    requires kReleasesItself<T>
      : pointer_(pointer) {}
  Owned(EngineContext* context, T* pointer)
    requires(!kReleasesItself<T>)
      : context_(context), pointer_(pointer) {}
  Owned(Owned&& other) noexcept : context_(other.context_), pointer_(other.Release()) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned& operator=(Owned&&) = delete;
  ~Owned() { Free(pointer_); }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  // Hands the pointer on: nothing is released when the scope ends.
  T* Release() { return std::exchange(pointer_, nullptr); }
  // Releases what is held and holds pointer instead.
  void Reset(T* pointer) { Free(std::exchange(pointer_, pointer)); }

 private:
  // Each release accepts a null pointer and never raises.
  void Free(T* pointer) {
    if constexpr (std::is_same_v<T, CosObject>) {
      CosFree(pointer);
    } else if constexpr (std::is_same_v<T, EngineStream>) {
      StreamClose(pointer);
    } else {
      EngineFree(context_, pointer);
    }
  }

  EngineContext* context_ = nullptr;
  T* pointer_;
};

}  // namespace tavex
