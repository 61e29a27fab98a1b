#include "engine/core/secure_zero.h"

#include <string.h>

namespace tavex {

void SecureZero(void* memory, size_t size) {
  if (memory && size > 0) explicit_bzero(memory, size);
}

}  // namespace tavex
