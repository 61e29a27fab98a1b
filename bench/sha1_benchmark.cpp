// SHA-1 throughput over the buffer sizes signing hashes (whole files in
// large pieces), with the block function the processor gets and with the
// portable one. Compare with `openssl speed -evp sha1`: the goal is at
// least a third of its throughput at 16 KiB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/signing/digest/sha1.h"
#include "engine/signing/digest/sha1_blocks.h"

namespace {

using namespace tavex;

void HashRepeatedly(benchmark::State& state) {
  std::vector<uint8_t> data(static_cast<size_t>(state.range(0)));
  for (size_t n = 0; n < data.size(); ++n) data[n] = static_cast<uint8_t>(n * 31);
  uint8_t digest[kSha1DigestLength];
  for (auto _ : state) {
    Sha1Context context;
    Sha1Init(&context);
    Sha1Update(&context, data.data(), data.size());
    Sha1Final(&context, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
void BM_Sha1(benchmark::State& state) { HashRepeatedly(state); }

void BM_Sha1Portable(benchmark::State& state) {
  const Sha1BlockFunction previous = Sha1UseBlockFunction(Sha1CompressBlocksPortable);
  HashRepeatedly(state);
  Sha1UseBlockFunction(previous);
}

BENCHMARK(BM_Sha1)->Arg(64)->Arg(1024)->Arg(16384)->Arg(1 << 20);
BENCHMARK(BM_Sha1Portable)->Arg(64)->Arg(1024)->Arg(16384)->Arg(1 << 20);

}  // namespace
