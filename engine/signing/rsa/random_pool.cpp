// The random pool for type 2 padding: MD5 over a 16-byte state that is
// stepped after every output block, seeded from the operating system.
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "engine/core/base/secure_zero.h"
#include "engine/core/security/md5.h"
#include "engine/signing/rsa/rsa.h"

namespace tavex {
namespace {

constexpr uint32_t kSeedBytes = 256;

}  // namespace

void RandomPoolInit(RandomPool* pool) {
  std::memset(pool, 0, sizeof(*pool));
  pool->bytesNeeded = kSeedBytes;
}

void RandomPoolUpdate(RandomPool* pool, const uint8_t* seed, int length) {
  uint8_t digest[16];
  Md5Digest(seed, static_cast<uint32_t>(length), digest);
  // The digest is added to the state as 128-bit big-endian numbers.
  unsigned carry = 0;
  for (int n = 15; n >= 0; --n) {
    const unsigned sum = pool->state[n] + digest[n] + carry;
    pool->state[n] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
  }
  const uint32_t taken = static_cast<uint32_t>(length);
  pool->bytesNeeded = taken >= pool->bytesNeeded ? 0 : pool->bytesNeeded - taken;
  SecureZero(digest, sizeof(digest));
}

uint32_t RandomPoolBytesNeeded(const RandomPool* pool) { return pool->bytesNeeded; }

int RandomPoolGenerate(uint8_t* output, int length, RandomPool* pool) {
  if (pool->bytesNeeded > 0) return kRsaNeedsRandom;
  uint32_t available = pool->outputAvailable;
  while (length > static_cast<int>(available)) {
    std::memcpy(output, pool->output + 16 - available, available);
    output += available;
    length -= static_cast<int>(available);
    Md5Digest(pool->state, 16, pool->output);
    available = 16;
    // Step the state: increment bytes from the last, stopping after the
    // first that was not 00 before its increment.
    for (int n = 15; n >= 0; --n) {
      const uint8_t before = pool->state[n]++;
      if (before != 0) break;
    }
  }
  std::memcpy(output, pool->output + 16 - available, static_cast<size_t>(length));
  pool->outputAvailable = available - static_cast<uint32_t>(length);
  return 0;
}

void RandomPoolFinal(RandomPool* pool) { SecureZero(pool, sizeof(*pool)); }

void RandomPoolSeedFromSystem(EngineContext* context, RandomPool* pool) {
  uint8_t seed[kSeedBytes];
  size_t filled = 0;
  while (filled < sizeof(seed)) {
    const ssize_t got = getrandom(seed + filled, sizeof(seed) - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      SecureZero(seed, sizeof(seed));
      RaiseError(context, err::kOther);
    }
    filled += static_cast<size_t>(got);
  }
  RandomPoolUpdate(pool, seed, static_cast<int>(sizeof(seed)));
  SecureZero(seed, sizeof(seed));
}

}  // namespace tavex
