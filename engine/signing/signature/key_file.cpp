// Loading the signer's certificate and private key from a PKCS#12 file.
#include "engine/core/base/owned.h"
#include "engine/core/base/secure_zero.h"
#include "engine/signing/pkcs12/pkcs12.h"
#include "engine/signing/signature/signature.h"

namespace tavex {

CertKeyPair* PfxLoadStream(EngineContext* context, EngineStream* stream, const char* password) {
  const uint32_t size = StreamGetSize(stream);
  // An empty stream still gets a one-byte buffer, so there is always something to wipe and free.
  auto* bytes = static_cast<uint8_t*>(EngineAlloc(context, size > 0 ? size : 1));
  Pkcs12Pfx* pfx = nullptr;
  EngineFinally(
      context,
      [&] {
        // The whole stream is read from its start, whatever its current position.
        StreamSeek(stream, 0);
        const uint32_t read = StreamRead(stream, bytes, size);
        const uint8_t* in = bytes;
        // The decoder is given the count actually read, which may be less than the reported size.
        pfx = Pkcs12PfxDecode(context, nullptr, &in, read);
      },
      [&] {
        // The file's bytes are wiped and freed whether or not decoding raised.
        SecureZero(bytes, size);
        EngineFree(context, bytes);
      });
  CertKeyPair* pair = nullptr;
  EngineFinally(
      context,
      [&] {
        pair = CertKeyNew(context);
        // Only a failed parse frees the pair; the PFX itself is freed by the outer cleanup on
        // every path.
        EngineTry(
            context,
            [&] {
              // A null password is tried as the empty one.
              Pkcs12Parse(context, pfx, password ? password : "", &pair->key, &pair->certificate,
                          nullptr);
            },
            [&] { CertKeyFree(context, pair); });
      },
      [&] { Pkcs12PfxFree(context, pfx); });
  return pair;
}

CertKeyPair* PfxLoadFile(EngineContext* context, const char* path, const char* password) {
  // The file stream is closed when this function leaves, on success or on error.
  Owned<EngineStream> file(StreamOpenFile(context, path, 0));
  return PfxLoadStream(context, file.get(), password);
}

CertKeyPair* PfxLoadMemory(EngineContext* context, const void* bytes, uint32_t size,
                           const char* password) {
  Owned<EngineStream> buffer(StreamOpenBuffer(context, bytes, size));
  return PfxLoadStream(context, buffer.get(), password);
}

}  // namespace tavex
