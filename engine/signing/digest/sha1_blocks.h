// The SHA-1 block functions behind Sha1Update: the portable one and, on x86
// processors with the SHA extensions, one built on them. Sha1Update uses
// the fastest the processor offers, chosen once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavex {

// Compresses count whole 64-byte blocks into state (H0 to H4).
using Sha1BlockFunction = void (*)(uint32_t state[5], const uint8_t* blocks, size_t count);

void Sha1CompressBlocksPortable(uint32_t state[5], const uint8_t* blocks, size_t count);

#if defined(__x86_64__) || defined(__i386__)
#define TAVEX_SHA1_X86_EXTENSIONS 1
// Whether the processor has the SHA extensions (and SSE4.1 beside them).
bool Sha1X86ExtensionsAvailable();
// Only to be called when Sha1X86ExtensionsAvailable() is true.
void Sha1CompressBlocksX86(uint32_t state[5], const uint8_t* blocks, size_t count);
#endif

// The block function Sha1Update uses; Sha1UseBlockFunction replaces it
// (for comparing the two in tests and benchmarks) and returns the one
// it replaced.
Sha1BlockFunction Sha1ActiveBlockFunction();
Sha1BlockFunction Sha1UseBlockFunction(Sha1BlockFunction function);

}  // namespace tavex
