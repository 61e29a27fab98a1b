// Open-and-save of a large generated document: the classic writer, the
// object-stream writer and the linearized writer. The source (2000 pages of text written by
// Ghostscript, rewritten by qpdf as a classic file) is made once in /tmp.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/base/context.h"
#include "engine/core/document/document.h"
#include "engine/core/save/save.h"

namespace {

constexpr int kPages = 2000;

// The function-local static builds the bytes once per process, and large.pdf left in /tmp from an
// earlier run is reused without running Ghostscript again.
const std::string& SourceBytes() {
  static const std::string bytes = [] {
    const std::string folder = "/tmp/vantrel-open-save-bench";
    const std::string pdf = folder + "/large.pdf";
    std::ifstream existing(pdf, std::ios::binary);
    if (!existing) {
      const std::string ps = folder + "/large.ps";
      std::system(("mkdir -p " + folder).c_str());
      std::ofstream(ps) << "/Helvetica findfont 12 scalefont setfont\n1 1 " << kPages
                        << " { /n exch def 1 1 40 { /l exch def 40 800 l 18 mul sub moveto"
                           " (Line ) show l 4 string cvs show ( of page ) show n 6 string cvs"
                           " show } for showpage } for\n";
      // qpdf with object streams disabled rewrites the Ghostscript output as a classic file with a
      // plain cross-reference table.
      std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o " + folder +
                   "/gs.pdf " + ps + " && qpdf --object-streams=disable " + folder + "/gs.pdf " +
                   pdf)
                      .c_str());
      // The stream failed to open earlier; since C++11 a successful open clears its fail state, so
      // rdbuf below can read the new file.
      existing.open(pdf, std::ios::binary);
    }
    std::ostringstream text;
    text << existing.rdbuf();
    return text.str();
  }();
  return bytes;
}

enum class Writer { kClassic, kObjectStreams, kLinearized };

void OpenAndSave(benchmark::State& state, Writer writer) {
  const std::string& source = SourceBytes();
  tavex::EngineContext* context = tavex::CreateEngineContext();
  for (auto _ : state) {
    tavex::EngineDocument* document = tavex::DocOpenMemory(
        context, source.data(), static_cast<uint32_t>(source.size()));
    // Linearization is set on every iteration and is off for the other two writers, while object
    // streams are turned on only for kObjectStreams.
    tavex::DocSetLinearized(document, writer == Writer::kLinearized);
    if (writer == Writer::kObjectStreams) tavex::DocSetObjectStreams(document, 1);
    uint32_t size = 0;
    uint8_t* saved = tavex::DocSaveToMemory(document, size);
    benchmark::DoNotOptimize(saved);
    // The saved buffer is released with EngineFree on the same context, inside the timing.
    tavex::EngineFree(context, saved);
    tavex::DocFree(document);
  }
  // Throughput counts the source bytes read, not the size of what was written.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
  tavex::DestroyEngineContext(context);
}

void BM_OpenSaveClassic(benchmark::State& state) { OpenAndSave(state, Writer::kClassic); }
void BM_OpenSaveObjectStreams(benchmark::State& state) {
  OpenAndSave(state, Writer::kObjectStreams);
}
// Compare with `qpdf --linearize large.pdf out.pdf` on the same source.
void BM_OpenSaveLinearized(benchmark::State& state) { OpenAndSave(state, Writer::kLinearized); }

BENCHMARK(BM_OpenSaveClassic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSaveObjectStreams)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSaveLinearized)->Unit(benchmark::kMillisecond);

}  // namespace
