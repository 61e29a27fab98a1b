// Reading 12-megapixel pictures (4000 x 3000) of each kind, beside the time
// the command-line decoder of the library (or ImageMagick, for BMP and PNG,
// which have no tool of their own here) takes for the same file. The files
// are made once in /tmp by ImageMagick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/content/images/images.h"
#include "engine/core/base/context.h"

namespace {

const std::string kFolder = "/tmp/vantrel-image-readers-bench";

struct Kind {
  const char* file;
  const char* make;    // ImageMagick options and format
  const char* decode;  // the decoder's command, %s for the file
};

const Kind kKinds[] = {
    {"picture.bmp", "bmp3:", "convert %s ppm:/dev/null"},
    {"picture.png", "png24:", "convert %s ppm:/dev/null"},
    {"picture.tif", "-compress LZW tiff:", "tiffcp -c none %s " "/tmp/vantrel-image-readers-bench/out.tif"},
    {"picture.jpg", "-quality 85 jpg:", "djpeg -outfile /dev/null %s 2>/dev/null || convert %s ppm:/dev/null"},
};

const std::string& FileBytes(const Kind& kind) {
  static std::string bytes[std::size(kKinds)];
  const size_t slot = static_cast<size_t>(&kind - kKinds);
  if (bytes[slot].empty()) {
    const std::string path = kFolder + "/" + kind.file;
    std::ifstream existing(path, std::ios::binary);
    if (!existing) {
      std::system(("mkdir -p " + kFolder + " && convert -size 4000x3000 -seed 3 plasma: -depth 8 " +
                   kind.make + path)
                      .c_str());
      existing.open(path, std::ios::binary);
    }
    std::ostringstream text;
    text << existing.rdbuf();
    bytes[slot] = text.str();
  }
  return bytes[slot];
}

void BM_EngineReader(benchmark::State& state) {
  const Kind& kind = kKinds[state.range(0)];
  const std::string& bytes = FileBytes(kind);
  tavex::EngineContext* context = tavex::CreateEngineContext();
  for (auto _ : state) {
    tavex::ImageFree(
        tavex::ImageLoadMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()), 0));
  }
  state.SetLabel(kind.file);
  tavex::DestroyEngineContext(context);
}
BENCHMARK(BM_EngineReader)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_CommandLineDecoder(benchmark::State& state) {
  const Kind& kind = kKinds[state.range(0)];
  FileBytes(kind);
  std::string command = kind.decode;
  const std::string path = kFolder + "/" + kind.file;
  for (size_t at; (at = command.find("%s")) != std::string::npos;) command.replace(at, 2, path);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::system(command.c_str());
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetLabel(kind.file);
}
BENCHMARK(BM_CommandLineDecoder)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
