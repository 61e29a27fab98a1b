// JBIG2 encoding of noisy 1-bit pages: a 2500 x 3500 page (300 dpi A4-ish)
// with text-like glyphs and speckle noise, and the same noise on pages of
// growing height, whose time must grow with the number of components, not
// with its square.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/content/jbig2/jbig2.h"
#include "engine/core/base/context.h"
#include "engine/core/base/stream.h"

namespace {

constexpr uint32_t kWidth = 2500;

// 0 bits black. Glyph-like blocks of a few shapes on text lines, and
// isolated noise pixels with the given density everywhere.
std::vector<uint8_t> NoisyPage(uint32_t height, double noise) {
  const uint32_t rowBytes = (kWidth + 7) / 8;
  std::vector<uint8_t> rows(size_t{rowBytes} * height, 0xFF);
  auto blacken = [&](uint32_t x, uint32_t y) { rows[size_t{y} * rowBytes + x / 8] &= ~(0x80u >> (x % 8)); };
  std::mt19937 random(7);
  for (uint32_t line = 0; line + 40 < height; line += 50) {
    for (uint32_t x = 100; x + 30 < kWidth - 100; x += 28) {
      const uint32_t shape = random() % 6;
      for (uint32_t gy = 0; gy < 30; ++gy) {
        for (uint32_t gx = 0; gx < 20; ++gx) {
          const bool stroke = gx < 3 || gy < 3 || (shape & 1 && gx > 16) || (shape & 2 && gy > 26) ||
                              (shape & 4 && gy > 13 && gy < 16);
          if (stroke) blacken(x + gx, line + 10 + gy);
        }
      }
    }
  }
  std::bernoulli_distribution black(noise);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      if (black(random)) blacken(x, y);
    }
  }
  return rows;
}

void Encode(benchmark::State& state, uint32_t height, double noise) {
  const std::vector<uint8_t> rows = NoisyPage(height, noise);
  tavex::EngineContext* context = tavex::CreateEngineContext();
  uint64_t bytes = 0;
  for (auto _ : state) {
    tavex::EngineStream* stream = tavex::StreamNewMemory(context, 0);
    tavex::Jbig2EncodeBits(stream, kWidth, height, (kWidth + 7) / 8, rows.data());
    bytes = tavex::StreamGetSize(stream);
    tavex::StreamClose(stream);
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
  tavex::DestroyEngineContext(context);
}

void BM_Jbig2NoisyPage(benchmark::State& state) { Encode(state, 3500, 0.01); }
BENCHMARK(BM_Jbig2NoisyPage)->Unit(benchmark::kMillisecond);

// Same density, 1x to 4x the rows: time per row should stay flat.
void BM_Jbig2NoiseByHeight(benchmark::State& state) {
  const auto height = static_cast<uint32_t>(state.range(0));
  Encode(state, height, 0.02);
  state.SetComplexityN(height);
}
BENCHMARK(BM_Jbig2NoiseByHeight)
    ->Arg(875)
    ->Arg(1750)
    ->Arg(3500)
    ->Arg(7000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
