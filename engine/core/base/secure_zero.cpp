/*
 * Wipes memory through explicit_bzero, which the optimiser keeps; a secret is wiped up to its NUL,
 * freed and nulled.
 */
#include "engine/core/base/secure_zero.h"

#include <cstring>

namespace tavex {

void SecureZero(void* memory, size_t size) {
  if (memory && size > 0) ::explicit_bzero(memory, size);
}

void EngineFreeSecret(EngineContext* context, char*& secret) {
  if (!secret) return;
  SecureZero(secret, std::strlen(secret));
  EngineFree(context, secret);
  secret = nullptr;
}

}  // namespace tavex
