// Wiping of key material: passwords, keys and cipher state are overwritten
// before their memory is released or goes out of scope.
#pragma once

#include <cstddef>

#include "engine/core/base/context.h"

namespace tavex {

// A zeroing the optimiser may not drop because the memory dies right after.
void SecureZero(void* memory, size_t size);

// Overwrites a NUL-terminated secret (a password copy) and frees it; the
// pointer is left null.
void EngineFreeSecret(EngineContext* context, char*& secret);

// Wipes one object when its scope ends, on every path out of it (raises
// included).
template <class T>
class WipeOnExit {
 public:
  explicit WipeOnExit(T& object) : object_(object) {}
  ~WipeOnExit() { SecureZero(&object_, sizeof(T)); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  T& object_;
};

}  // namespace tavex
