// X.509 structures of the signing side.
#pragma once

#include <cstdint>

#include "engine/signing/asn1/asn1_types.h"

namespace tavex {

// AlgorithmIdentifier: the algorithm and its optional parameters.
struct X509Algorithm {
  Asn1Object* algorithm;
  Asn1Any* parameters;  // null when absent
};

X509Algorithm* X509AlgorithmNew(EngineContext* context);
void X509AlgorithmFree(EngineContext* context, X509Algorithm* algorithm);
int X509AlgorithmEncode(const X509Algorithm* algorithm, uint8_t** output);
X509Algorithm* X509AlgorithmDecode(EngineContext* context, X509Algorithm** slot,
                                   const uint8_t** input, int64_t available);

}  // namespace tavex
