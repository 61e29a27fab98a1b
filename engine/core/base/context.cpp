/*
 * Backs one engine context: allocation through the host's optional callbacks or the C library, the
 * stack of try frames, and raising. A raise stores the code and errno in the context, pops the
 * innermost frame and throws EngineRaise with that frame's serial, so the EngineTry family in
 * context.h can tell its own raise from an outer one. With no frame open, the error callback runs
 * and the process ends. The frames and atoms come from the context's own callbacks, so they are
 * released before the context is.
 */
#include "engine/core/base/context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavex {

// Size 0 answers null without calling the allocator or raising; a failed allocation raises only
// while raiseOnOutOfMemory is set, else the caller gets null.
void* EngineAlloc(EngineContext* context, size_t size) {
  if (size == 0) return nullptr;
  void* result = context->allocate ? context->allocate(size) : std::malloc(size);
  if (!result && context->raiseOnOutOfMemory) RaiseError(context, err::kNotEnoughMemory);
  return result;
}

void* EngineRealloc(EngineContext* context, void* pointer, size_t size) {
  if (size == 0) {
    EngineFree(context, pointer);
    return nullptr;
  }
  if (!pointer) return EngineAlloc(context, size);
  void* result =
      context->reallocate ? context->reallocate(pointer, size) : std::realloc(pointer, size);
  if (!result && context->raiseOnOutOfMemory) RaiseError(context, err::kNotEnoughMemory);
  return result;
}

void EngineFree(EngineContext* context, void* pointer) {
  if (!pointer) return;
  if (context->free) {
    context->free(pointer);
  } else {
    std::free(pointer);
  }
}

// Starting from 0 the capacities run 4, 8, 12, then 28, 44, 60, 76, then 95 (76 plus a quarter,
// 19).
uint32_t GrowCapacity(uint32_t capacity) {
  if (capacity < 9) return capacity + 4;
  if (capacity < 65) return capacity + 16;
  return capacity + capacity / 4;
}

EngineContext* CreateEngineContextEx(AllocateCallback allocate, ReallocateCallback reallocate,
                                     FreeCallback free, ErrorCallback errorCallback,
                                     void* errorUserData) {
  void* memory = allocate ? allocate(sizeof(EngineContext)) : std::malloc(sizeof(EngineContext));
  if (!memory) return nullptr;
  // Zeroing leaves empty atom and frame tables and error code 0; the well-known slots are then
  // marked unresolved with kNoAtom.
  std::memset(memory, 0, sizeof(EngineContext));
  auto* context = static_cast<EngineContext*>(memory);
  for (uint32_t& slot : context->wellKnownNames) slot = kNoAtom;
  context->allocate = allocate;
  context->reallocate = reallocate;
  context->free = free;
  context->errorCallback = errorCallback;
  context->errorUserData = errorUserData;
  context->raiseOnOutOfMemory = 1;
  context->buildAesTables = 1;
  return context;
}

EngineContext* CreateEngineContext() {
  return CreateEngineContextEx(nullptr, nullptr, nullptr, nullptr, nullptr);
}

void AtomTableClear(EngineContext* context);

void DestroyEngineContext(EngineContext*& context) {
  if (!context) return;
  // Frames and atoms are freed through EngineFree, which reads the callbacks stored in the
  // context, so this has to come before the context itself is released.
  EngineFree(context, context->tryFrames);
  AtomTableClear(context);
  // The tables may hold derived key material of the last AES key set-up.
  std::memset(context->aesDecryptionTables, 0, sizeof context->aesDecryptionTables);
  FreeCallback freeContext = context->free;
  if (freeContext) {
    freeContext(context);
  } else {
    std::free(context);
  }
  context = nullptr;
}

// The errno stays only when the stored code is raised again: a handler passing on
// kCannotSaveBuffer with errno 28 keeps 28, while any other code gets 0.
void RaiseError(EngineContext* context, ErrorCode code) {
  RaiseSystemError(context, code, code == context->errorCode ? context->systemError : 0);
}

void RaiseSystemError(EngineContext* context, ErrorCode code, int systemError) {
  context->errorCode = code;
  context->systemError = systemError;
  // The frame is popped before the throw, so a handler that raises again reaches the next outer
  // frame.
  if (context->tryDepth > 0) {
    --context->tryDepth;
    throw EngineRaise{context->tryFrames[context->tryDepth].serial};
  }
  if (context->errorCallback) {
    context->errorCallback(context, code, context->errorUserData);
    // The callback had to leave through its own exception; going on now
    // would run the engine past a failed step.
    char text[256];
    // A null buffer only measures; if the system text would overflow the 256 bytes, it is left out
    // of the message.
    if (FormatErrorText(code, systemError, nullptr) >= sizeof text) systemError = 0;
    FormatErrorText(code, systemError, text);
    std::fprintf(stderr, "PDF engine: the error callback returned after \"%s\"; stopping.\n",
                 text);
  }
  std::fflush(stderr);
  std::_Exit(1);
}

ErrorCode GetErrorCode(const EngineContext* context) {
  return context ? context->errorCode : 0;
}

int GetSystemError(const EngineContext* context) { return context ? context->systemError : 0; }

TryFrame* PushTryFrame(EngineContext* context) {
  if (context->tryDepth == context->tryCapacity) {
    const uint32_t capacity = GrowCapacity(context->tryCapacity);
    context->tryFrames = static_cast<TryFrame*>(
        EngineRealloc(context, context->tryFrames, capacity * sizeof(TryFrame)));
    context->tryCapacity = capacity;
  }
  TryFrame* frame = &context->tryFrames[context->tryDepth++];
  frame->serial = ++context->nextFrameSerial;
  return frame;
}

void PopTryFrame(EngineContext* context) {
  if (context->tryDepth > 0) --context->tryDepth;
}

}  // namespace tavex
