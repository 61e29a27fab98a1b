// The exception that carries an engine error's text, or the object layer's
// own messages, to the application.
#pragma once

#include "app/common/exception.h"

namespace vantrel {

class EPDFException : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr char kCannotStartEngine[] = "Cannot start PDF Engine.";
inline constexpr char kOutOfBound[] = "Out of bound.";

}  // namespace vantrel
