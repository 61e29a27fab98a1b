// Decodes arbitrary bytes as a PKCS#7 ContentInfo and writes back what
// decoded. The contract: no memory error, no hang, nothing worse than an
// engine error code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/signing/pkcs7/pkcs7.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavex;
  EngineContext* context = CreateEngineContext();
  Pkcs7ContentInfo* info = nullptr;
  EngineRecover(
      context,
      [&] {
        const uint8_t* in = data;
        info = Pkcs7ContentInfoDecode(context, nullptr, &in, static_cast<int64_t>(size));
        std::vector<uint8_t> out(static_cast<size_t>(Pkcs7ContentInfoEncode(info, nullptr)));
        uint8_t* at = out.data();
        Pkcs7ContentInfoEncode(info, &at);
        return 0;
      },
      [](ErrorCode) { return 0; });
  Pkcs7ContentInfoFree(context, info);
  DestroyEngineContext(context);
  return 0;
}
