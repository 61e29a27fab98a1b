// DigestInfo: SEQUENCE { AlgorithmIdentifier, OCTET STRING digest }, the
// content of a PKCS#1 signature block, the MAC of a key file and the shape
// of EncryptedPrivateKeyInfo.
#pragma once

#include <cstdint>

#include "engine/signing/x509/x509.h"

namespace tavex {

struct DigestInfo {
  X509Algorithm* algorithm;
  Asn1String* digest;
};

DigestInfo* DigestInfoNew(EngineContext* context);
void DigestInfoFree(EngineContext* context, DigestInfo* info);
int DigestInfoEncode(const DigestInfo* info, uint8_t** output);
DigestInfo* DigestInfoDecode(EngineContext* context, DigestInfo** slot, const uint8_t** input,
                             int64_t available);

}  // namespace tavex
