// The application's exception family, in place of the class library's
// Exception: every failure the worker logs as "Error: " derives from it.
#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failed file operation (rename, link, permission change), as the class
// library's input/output exception.
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

// Not a failure: a file the run has nothing to do to, left as it was. The
// worker logs the message as it stands, in place of "Done.".
class EFileLeftAsItIs : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vantrel
