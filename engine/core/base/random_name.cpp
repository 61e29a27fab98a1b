#include "engine/core/base/random_name.h"

#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace tavex {

void RandomNamePart(char (&part)[9]) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t bytes[8] = {};
  if (::getentropy(bytes, sizeof bytes) != 0) {
    // No entropy source: the clock and the process still make a name that
    // O_EXCL keeps safe; only a planted file can then make a create fail.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
                   (static_cast<uint64_t>(::getpid()) << 40);
    for (uint8_t& byte : bytes) {
      mix = mix * 6364136223846793005u + 1442695040888963407u;
      byte = static_cast<uint8_t>(mix >> 56);
    }
  }
  for (size_t n = 0; n < 8; ++n) part[n] = kLetters[bytes[n] % (sizeof kLetters - 1)];
  part[8] = '\0';
}

}  // namespace tavex
