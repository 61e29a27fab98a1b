// Decodes arbitrary bytes as a certificate and as a revocation list, writes
// back what decoded and asks the certificate for its key and name. The
// contract: no memory error, no hang, nothing worse than an engine error.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/signing/x509/x509.h"

namespace {

using namespace tavex;

void Absorb(EngineContext* context, auto&& body) {
  EngineRecover(
      context,
      [&] {
        body();
        return 0;
      },
      [](ErrorCode) { return 0; });
}

template <class T>
void WriteBack(const T* record, int (*encode)(const T*, uint8_t**)) {
  std::vector<uint8_t> out(static_cast<size_t>(encode(record, nullptr)));
  uint8_t* at = out.data();
  encode(record, &at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EngineContext* context = CreateEngineContext();
  X509Certificate* certificate = nullptr;
  Absorb(context, [&] {
    const uint8_t* in = data;
    certificate = X509CertDecode(context, nullptr, &in, static_cast<int64_t>(size));
    WriteBack<X509Certificate>(certificate, X509CertEncode);
    EngineFree(context, X509GetSubjectCommonName(context, certificate));
    X509GetPublicKey(context, certificate);
  });
  X509CertFree(context, certificate);
  X509Crl* crl = nullptr;
  Absorb(context, [&] {
    const uint8_t* in = data;
    crl = X509CrlDecode(context, nullptr, &in, static_cast<int64_t>(size));
    WriteBack<X509Crl>(crl, X509CrlEncode);
  });
  X509CrlFree(context, crl);
  DestroyEngineContext(context);
  return 0;
}
