// Lists shared by the certificate and revocation-list codecs.
#pragma once

#include "engine/signing/x509/x509.h"

namespace tavex {

// SEQUENCE OF Extension, in stack order.
int X509ExtensionsEncode(const Asn1Stack* extensions, uint8_t** output);
Asn1Stack* X509ExtensionsDecode(EngineContext* context, Asn1Stack** slot, const uint8_t** input,
                                int64_t available);
void X509ExtensionsFree(EngineContext* context, Asn1Stack* extensions);

}  // namespace tavex
