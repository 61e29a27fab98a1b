// Loading DejaVu Sans (6,000 glyphs) and building its subsets: the 8-bit
// form for a line of WinAnsi text and the CID form for a few hundred
// characters. Goal: load and subset under 20 ms.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/content/fonts/truetype/truetype.h"
#include "engine/core/base/context.h"

namespace {

const std::string& FontBytes() {
  // The file is read into a static string once, and every Load parses from this same buffer.
  static const std::string bytes = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }();
  return bytes;
}

tavex::TrueTypeFont* Load(tavex::EngineContext* context) {
  const std::string& bytes = FontBytes();
  tavex::EngineStream* stream =
      tavex::StreamOpenBuffer(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
  tavex::TrueTypeFont* font = tavex::TrueTypeFontLoadStream(context, stream);
  // The stream is closed once the font is loaded; the bytes it read stay alive in FontBytes for
  // the life of the process.
  tavex::StreamClose(stream);
  return font;
}

void LoadFont(benchmark::State& state) {
  tavex::EngineContext* context = tavex::CreateEngineContext();
  // Loading and freeing the font both fall inside the timing.
  for (auto _ : state) tavex::TrueTypeFontFree(context, Load(context));
  tavex::DestroyEngineContext(context);
}
BENCHMARK(LoadFont)->Unit(benchmark::kMillisecond);

void LoadAndSubset(benchmark::State& state) {
  tavex::EngineContext* context = tavex::CreateEngineContext();
  uint16_t codes[95];
  // The codes run from 32 to 126, the 95 printable ASCII characters, for the 8-bit subset.
  for (uint16_t i = 0; i < 95; ++i) codes[i] = static_cast<uint16_t>(32 + i);
  for (auto _ : state) {
    tavex::TrueTypeFont* font = Load(context);
    // The CID subset takes the characters marked used, here at most the first 400.
    for (uint32_t i = 0; i < font->charCount && i < 400; ++i) font->chars[i].used = 1;
    // Each subset stream is closed at once, so only building it is measured.
    tavex::StreamClose(tavex::TrueTypeBuildSubset(context, font, codes, 95));
    tavex::StreamClose(tavex::TrueTypeBuildCidSubset(context, font));
    tavex::TrueTypeFontFree(context, font);
  }
  tavex::DestroyEngineContext(context);
}
BENCHMARK(LoadAndSubset)->Unit(benchmark::kMillisecond);

}  // namespace
