// Decodes arbitrary bytes with the DER layer's decoders: ANY, a SEQUENCE OF
// ANY, an AlgorithmIdentifier and a name attribute value, and writes back
// what decoded. The contract: no memory error, no hang, nothing worse than
// an engine error code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/signing/asn1/asn1_types.h"
#include "engine/signing/x509/x509.h"

namespace {

using namespace tavex;

template <class T, class Decode, class Encode, class Free>
void DecodeAndWrite(EngineContext* context, const uint8_t* data, size_t size, Decode decode,
                    Encode encode, Free release) {
  EngineRecover(
      context,
      [&] {
        const uint8_t* in = data;
        T* record = decode(context, nullptr, &in, static_cast<int64_t>(size));
        std::vector<uint8_t> out(static_cast<size_t>(encode(record, nullptr)));
        uint8_t* at = out.data();
        encode(record, &at);
        release(context, record);
        return 0;
      },
      [](ErrorCode) { return 0; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EngineContext* context = CreateEngineContext();
  DecodeAndWrite<Asn1Any>(context, data, size, Asn1AnyDecode, Asn1AnyEncode, Asn1AnyFree);
  DecodeAndWrite<X509Algorithm>(context, data, size, X509AlgorithmDecode, X509AlgorithmEncode,
                                X509AlgorithmFree);
  DecodeAndWrite<Asn1String>(context, data, size, Asn1TextStringDecode, Asn1TextStringEncode,
                             Asn1StringFree);
  DecodeAndWrite<Asn1String>(context, data, size, Asn1OctetStringDecode, Asn1OctetStringEncode,
                             Asn1StringFree);
  const auto destructor = Asn1ErasedFree<Asn1Any, Asn1AnyFree>;
  EngineRecover(
      context,
      [&] {
        Asn1Stack* stack = Asn1SequenceOfUnpack(context, data, static_cast<int>(size),
                                                Asn1ErasedDecode<Asn1Any, Asn1AnyDecode>, destructor);
        Asn1StackFreeAll(stack, destructor);
        return 0;
      },
      [](ErrorCode) { return 0; });
  DestroyEngineContext(context);
  return 0;
}
