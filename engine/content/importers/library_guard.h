// Calling engine code from inside a C library's callbacks (libjpeg, libpng,
// libtiff): no C++ exception, and so no engine raise, may cross the
// library's frames. The callback runs the engine code through CatchRaise
// and reports a library error instead; the caller raises the kept code once
// the library has returned.
#pragma once

#include "engine/core/base/context.h"

namespace tavex {

// Runs operation and returns the code it raised, 0 when it raised none.
// Nothing escapes, not even a raise from opening the frame itself.
template <class Operation>
ErrorCode CatchRaise(EngineContext* context, Operation&& operation) noexcept {
  try {
    return EngineRecover(
        context,
        [&] {
          operation();
          return ErrorCode{0};
        },
        [](ErrorCode code) { return code; });
  } catch (...) {
    const ErrorCode code = GetErrorCode(context);
    return code != 0 ? code : err::kNotEnoughMemory;
  }
}

}  // namespace tavex
