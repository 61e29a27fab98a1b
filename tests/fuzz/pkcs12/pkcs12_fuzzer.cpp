// Decodes arbitrary bytes as a PKCS#12 key file and parses it with the
// password the seed files use. The contract: no memory error, no hang,
// nothing worse than an engine error code.
#include <cstddef>
#include <cstdint>

#include "engine/signing/pkcs12/pkcs12.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavex;
  EngineContext* context = CreateEngineContext();
  Pkcs12Pfx* pfx = nullptr;
  RsaKey* key = nullptr;
  X509Certificate* certificate = nullptr;
  Asn1Stack* certificates = nullptr;
  EngineRecover(
      context,
      [&] {
        const uint8_t* in = data;
        pfx = Pkcs12PfxDecode(context, nullptr, &in, static_cast<int64_t>(size));
        Pkcs12Parse(context, pfx, "secret", &key, &certificate, &certificates);
        return 0;
      },
      [](ErrorCode) { return 0; });
  RsaKeyFree(context, key);
  X509CertFree(context, certificate);
  Asn1StackFreeAll(certificates, Asn1ErasedFree<X509Certificate, X509CertFree>);
  Pkcs12PfxFree(context, pfx);
  DestroyEngineContext(context);
  return 0;
}
