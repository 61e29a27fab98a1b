// Reading old page content to its end for its balance: 2 MB of drawing
// (paths, with some text and saved states), the content of a hundred
// pages of a large score.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/content/canvas/content_balance.h"

namespace {

using namespace tavex;

std::string MakeContent() {
  std::string content = "0.4 w\n";
  uint32_t seed = 7;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  char line[160];
  while (content.size() < (2u << 20)) {
    const double x = 40 + next(52000) / 100.0, y = 60 + next(70000) / 100.0;
    std::snprintf(line, sizeof line, "%.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c f\n", x, y,
                  x + 3, y + 2, x + 5, y - 1, x + 6, y + 1);
    content += line;
    if (next(10) == 0) {
      std::snprintf(line, sizeof line, "BT /F1 9 Tf %.1f %.1f Td (mf) Tj ET\n", x, y - 12);
      content += line;
    }
    if (next(60) == 0) {
      std::snprintf(line, sizeof line, "q 1 0 0 1 %.2f %.2f cm /N%u Do Q\n", x, y, next(60));
      content += line;
    }
  }
  return content;
}

void BM_ContentBalance(benchmark::State& state) {
  const std::string content = MakeContent();
  for (auto _ : state) {
    const ContentBalance balance = ContentGetBalance(
        reinterpret_cast<const uint8_t*>(content.data()), static_cast<uint32_t>(content.size()));
    benchmark::DoNotOptimize(balance);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}

BENCHMARK(BM_ContentBalance)->Unit(benchmark::kMillisecond);

}  // namespace
