// The engine context: one instance of the PDF engine, its error reporting
// through try frames, and its allocation callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/core/base/error_codes.h"

namespace tavex {

using AllocateCallback = void* (*)(size_t size);
using ReallocateCallback = void* (*)(void* pointer, size_t size);
using FreeCallback = void (*)(void* pointer);
struct EngineContext;
using ErrorCallback = void (*)(EngineContext* context, ErrorCode code, void* userData);

struct AtomNode;
struct AtomIndex;

// One open protected block. Frames are realised with C++ exceptions: a raise
// unwinds to the innermost frame's catch handler, so a frame needs no saved
// registers; the serial lets a handler check that it owns the raise.
struct TryFrame {
  uint32_t serial;
};

// What RaiseError throws to resume at the innermost open frame. It carries
// the frame's serial; the code itself stays in the context.
struct EngineRaise {
  uint32_t frameSerial;
};

inline constexpr uint32_t kWellKnownNameSlots = 383;
inline constexpr uint32_t kNoAtom = 0xFFFFFFFFu;

struct EngineContext {
  uint32_t atomCount;
  AtomNode** atomNodes;
  uint32_t atomCapacity;
  AtomIndex* atomIndex;  // hash index over the names
  AtomNode* lastFoundNode;
  ErrorCode errorCode;
  // The errno value of the failed system call that errorCode reports (a
  // full disk behind "Cannot Save Buffer To File"); 0 when none is behind it.
  int systemError;
  uint32_t tryDepth;
  uint32_t tryCapacity;
  TryFrame* tryFrames;
  uint32_t wellKnownNames[kWellKnownNameSlots];
  AllocateCallback allocate;
  ReallocateCallback reallocate;
  FreeCallback free;
  ErrorCallback errorCallback;
  void* errorUserData;
  uint8_t raiseOnOutOfMemory;
  uint32_t buildAesTables;
  uint32_t aesDecryptionTables[4][256];
  uint32_t nextFrameSerial;
};

EngineContext* CreateEngineContextEx(AllocateCallback allocate, ReallocateCallback reallocate,
                                     FreeCallback free, ErrorCallback errorCallback,
                                     void* errorUserData);
EngineContext* CreateEngineContext();
void DestroyEngineContext(EngineContext*& context);

// Stores the code and resumes at the innermost open frame; with none open it
// hands the code to the error callback, which must not return. Without a
// callback, or when the callback returns, the process ends with status 1.
// A code other than the stored one drops the system's error kept with that;
// the stored code raised again, as handlers pass a failure on, keeps it.
[[noreturn]] void RaiseError(EngineContext* context, ErrorCode code);
// RaiseError for a failed system call: systemError, its errno value (0 for
// none), is kept with the code and named in the code's text.
[[noreturn]] void RaiseSystemError(EngineContext* context, ErrorCode code, int systemError);
ErrorCode GetErrorCode(const EngineContext* context);
// The errno value kept with the stored code; 0 for a null context.
int GetSystemError(const EngineContext* context);
TryFrame* PushTryFrame(EngineContext* context);
void PopTryFrame(EngineContext* context);

// Writes "<category> ( <message> )" and a NUL into text (when not null) and
// returns the length without the NUL.
size_t FormatErrorText(ErrorCode code, char* text);
// The same with the system's text for a non-zero errno value after the
// message: "<category> ( <message>: <system text> )", as in
// "General Level ( Cannot Save Buffer To File: No space left on device )".
size_t FormatErrorText(ErrorCode code, int systemError, char* text);

// Grows a capacity by the engine's common rule: +4 below 9, +16 below 65,
// then by a quarter.
uint32_t GrowCapacity(uint32_t capacity);

void* EngineAlloc(EngineContext* context, size_t size);
void* EngineRealloc(EngineContext* context, void* pointer, size_t size);
void EngineFree(EngineContext* context, void* pointer);

// Catch pattern: runs body inside a frame. When a raise resumes at the frame,
// onFailure releases what body acquired and the stored code is raised again.
// Opens a frame; when the frame stack itself cannot grow, cleanup runs
// before the raise passes on to the outer frame.
template <class Cleanup>
uint32_t PushTryFrameOr(EngineContext* context, Cleanup&& cleanup) {
  try {
    return PushTryFrame(context)->serial;
  } catch (...) {
    cleanup();
    throw;
  }
}

// Inside a catch handler: the engine code for the exception in flight,
// which is not the engine's own raise. No C++ exception but the raise
// leaves an engine frame: the host's become 2 "Not Enough Memory" when they
// report a failed allocation, else 1 "Other Error".
inline ErrorCode ForeignExceptionCode() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return err::kNotEnoughMemory;
  } catch (...) {
    return err::kOther;
  }
}

template <class Body, class OnFailure>
decltype(auto) EngineTry(EngineContext* context, Body&& body, OnFailure&& onFailure) {
  const uint32_t outerDepth = context->tryDepth;
  const uint32_t serial = PushTryFrameOr(context, onFailure);
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      PopTryFrame(context);
    } else {
      decltype(auto) result = body();
      PopTryFrame(context);
      return result;
    }
  } catch (const EngineRaise& raise) {
    if (raise.frameSerial != serial) throw;
    onFailure();
    RaiseError(context, GetErrorCode(context));
  } catch (...) {
    // A foreign exception leaves the frame stack as it found it and goes on
    // as the engine's raise.
    context->tryDepth = outerDepth;
    const ErrorCode code = ForeignExceptionCode();
    onFailure();
    RaiseError(context, code);
  }
}

// Like EngineTry, but the failure is absorbed: onFailure runs and receives
// the stored code, and its result is returned instead of raising again.
template <class Body, class OnFailure>
decltype(auto) EngineRecover(EngineContext* context, Body&& body, OnFailure&& onFailure) {
  const uint32_t outerDepth = context->tryDepth;
  const uint32_t serial = PushTryFrame(context)->serial;
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      PopTryFrame(context);
    } else {
      decltype(auto) result = body();
      PopTryFrame(context);
      return result;
    }
  } catch (const EngineRaise& raise) {
    if (raise.frameSerial != serial) throw;
    return onFailure(GetErrorCode(context));
  } catch (...) {
    context->tryDepth = outerDepth;
    context->errorCode = ForeignExceptionCode();
    context->systemError = 0;
    return onFailure(context->errorCode);
  }
}

// Finally pattern: cleanup runs on both paths; the body ends by raising 0 and
// only a non-zero stored code is raised again after the clean-up.
template <class Body, class Cleanup>
void EngineFinally(EngineContext* context, Body&& body, Cleanup&& cleanup) {
  const uint32_t outerDepth = context->tryDepth;
  const uint32_t serial = PushTryFrameOr(context, cleanup);
  try {
    body();
    RaiseError(context, 0);
  } catch (const EngineRaise& raise) {
    if (raise.frameSerial != serial) throw;
    cleanup();
    const ErrorCode code = GetErrorCode(context);
    if (code != 0) RaiseError(context, code);
  } catch (...) {
    context->tryDepth = outerDepth;
    const ErrorCode code = ForeignExceptionCode();
    cleanup();
    RaiseError(context, code);
  }
}

}  // namespace tavex
