// Owners that release what they hold when a raise unwinds past them, until
// the holder is handed over with Release.
#pragma once

#include "engine/core/objects/cos.h"
#include "engine/core/parse/lexer.h"
#include "engine/core/base/stream.h"
#include "engine/core/base/vector.h"

namespace tavex {

// Owns a partly built object.
struct ObjectGuard {
  CosObject* object;
  ~ObjectGuard() { CosFree(object); }
  CosObject* Release() {
    CosObject* result = object;
    object = nullptr;
    return result;
  }
};

// Frees a token's text.
struct TokenGuard {
  EngineContext* context;
  Token token{};
  ~TokenGuard() { EngineFree(context, token.text); }
};

// Owns a memory stream; closing one never raises.
struct StreamGuard {
  EngineStream* stream;
  ~StreamGuard() { StreamClose(stream); }
  EngineStream* Release() {
    EngineStream* result = stream;
    stream = nullptr;
    return result;
  }
};

// Owns one engine allocation.
template <class T>
struct AllocationGuard {
  EngineContext* context;
  T* pointer;
  ~AllocationGuard() { EngineFree(context, pointer); }
};

// A work list on the stack whose item array is freed on every path.
struct ScopedPointerVector {
  explicit ScopedPointerVector(EngineContext* context) : vector{nullptr, 0, 0, context} {}
  ~ScopedPointerVector() { EngineFree(vector.context, vector.items); }
  ScopedPointerVector(const ScopedPointerVector&) = delete;
  ScopedPointerVector& operator=(const ScopedPointerVector&) = delete;
  PointerVector vector;
};

}  // namespace tavex
