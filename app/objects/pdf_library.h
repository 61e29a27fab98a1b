// One engine instance for one file: owns the EngineContext whose error
// callback turns engine errors raised outside any try frame into
// EPDFException.
#pragma once

#include "engine/core/base/context.h"

namespace vantrel {

// The error callback installed in every context the object layer creates:
// raises EPDFException with "<category> ( <message> )", or with
// "<category> ( <message>: <system text> )" when a failed system call is
// behind the code; never returns.
[[noreturn]] void EngineErrorProc(tavex::EngineContext* context, tavex::ErrorCode code,
                                  void* userData);

class TPDFLibrary {
 public:
  // Raises EPDFException "Cannot start PDF Engine." when no context is made.
  TPDFLibrary();
  ~TPDFLibrary();
  TPDFLibrary(const TPDFLibrary&) = delete;
  TPDFLibrary& operator=(const TPDFLibrary&) = delete;

  tavex::EngineContext* Context() const { return context_; }

 private:
  tavex::EngineContext* context_;
};

}  // namespace vantrel
