// The 1024-bit RSA private operation through the primes, checked by the
// public operation, as a signature makes it (goal: under 2 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/signing/rsa/rsa.h"

namespace {

using namespace tavex;

// A key made by OpenSSL for the run: PKCS#1 DER.
std::vector<uint8_t> MakeKey() {
  const std::string path = "/tmp/vantrel_rsa_benchmark_key.der";
  const std::string command = "openssl genrsa 1024 2>/dev/null | openssl rsa -traditional -outform DER -out " + path + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return bytes;
}

void BM_RsaPrivateOperation(benchmark::State& state) {
  const std::vector<uint8_t> der = MakeKey();
  if (der.empty()) {
    state.SkipWithError("openssl could not make a key");
    return;
  }
  EngineContext* context = CreateEngineContext();
  const uint8_t* in = der.data();
  RsaKey* key = RsaPrivateKeyDecode(context, nullptr, &in, static_cast<int64_t>(der.size()));
  RsaPrivateKeyBlock block;
  RsaKeyToPrivateBlock(context, key, &block);
  uint8_t input[128] = {0, 1, 2, 3};
  uint8_t output[128];
  int length = 0;
  for (auto _ : state) {
    RsaPrivateOperation(output, &length, input, sizeof(input), &block);
    benchmark::DoNotOptimize(output);
  }
  RsaKeyFree(context, key);
  DestroyEngineContext(context);
}
BENCHMARK(BM_RsaPrivateOperation)->Unit(benchmark::kMicrosecond);

}  // namespace
