// A signed save against an unsigned save of the same document: the signing
// goal is at most 1.2 times the unsigned time. The document (400 pages of
// Flate-compressed text content) is made by the engine; the key file
// (RSA 1024, legacy PKCS#12) by openssl once in /tmp. Opening the source
// and loading the key file are outside the timing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/base/well_known_names.h"
#include "engine/core/document/page_list.h"
#include "engine/core/document/pages.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/objects/cos_put.h"
#include "engine/core/save/save.h"
#include "engine/forms/signing/doc_sign.h"

namespace {

constexpr int kPages = 400;
constexpr int kLinesPerPage = 400;

const std::string& KeyFile() {
  // The key file is made once per process, and one left in /tmp from an earlier run is reused.
  // openssl writes a PEM key and certificate and then packs them into PKCS#12 with the password
  // "bench"; -legacy and SHA-1 MAC select the older PKCS#12 algorithms.
  static const std::string path = [] {
    const std::string folder = "/tmp/vantrel-signed-save-bench";
    const std::string p12 = folder + "/signer.p12";
    if (!std::ifstream(p12)) {
      std::system(("mkdir -p " + folder + " && openssl req -x509 -newkey rsa:1024 -nodes -days 30"
                   " -subj /CN=Bench -keyout " + folder + "/key.pem -out " + folder +
                   "/cert.pem 2>/dev/null && openssl pkcs12 -export -legacy -macalg sha1"
                   " -passout pass:bench -inkey " + folder + "/key.pem -in " + folder +
                   "/cert.pem -out " + p12)
                      .c_str());
    }
    return p12;
  }();
  return path;
}

// Pages of text-drawing operators, saved once.
const std::string& SourceBytes() {
  static const std::string bytes = [] {
    // The source is built in a context of its own, destroyed before the lambda returns, after the
    // saved bytes have been copied into result.
    tavex::EngineContext* context = tavex::CreateEngineContext();
    tavex::EngineDocument* document = tavex::DocNew(context);
    tavex::DocSetLinearized(document, 0);
    std::ostringstream content;
    for (int line = 0; line < kLinesPerPage; ++line) {
      content << "BT /F1 9 Tf 40 " << 800 - line * 2 << " Td (Line " << line << ") Tj ET\n";
    }
    const std::string text = content.str();
    for (int page = 0; page < kPages; ++page) {
      // Each new page gets a fresh content stream, which is filled with the same text and then
      // Flate-encoded.
      const uint32_t index = tavex::DocAppendPage(document, 595, 842);
      tavex::CosObject* stream =
          tavex::PageGetContentStream(document, index, tavex::PageAppendContent(document, index));
      tavex::StreamWrite(tavex::CosStreamGetData(stream), text.data(), static_cast<uint32_t>(text.size()));
      tavex::CosStreamFlateEncode(context, stream);
      // Length is set after encoding so that it gives the compressed size of the stream data.
      tavex::CosDictPutOrFree(
          tavex::CosStreamGetDict(stream), tavex::kNameLength,
          tavex::CosNewInteger(document, 0,
                               static_cast<int32_t>(tavex::StreamGetSize(tavex::CosStreamGetData(stream)))));
    }
    uint32_t size = 0;
    uint8_t* saved = tavex::DocSaveToMemory(document, size);
    std::string result(reinterpret_cast<char*>(saved), size);
    tavex::EngineFree(context, saved);
    tavex::DocFree(document);
    tavex::DestroyEngineContext(context);
    return result;
  }();
  return bytes;
}

void Save(benchmark::State& state, bool sign) {
  const std::string& source = SourceBytes();
  const std::string& keyFile = KeyFile();
  tavex::EngineContext* context = tavex::CreateEngineContext();
  for (auto _ : state) {
    // Opening and signing are outside the timing, so the two benchmarks differ only in whether
    // DocSignWithPfxFile prepared the document before the timed save.
    state.PauseTiming();
    tavex::EngineDocument* document =
        tavex::DocOpenMemory(context, source.data(), static_cast<uint32_t>(source.size()));
    // The final "bench" is the export password given to openssl in KeyFile.
    if (sign) tavex::DocSignWithPfxFile(document, keyFile.c_str(), "Signature1", "Bench", 1, "bench");
    state.ResumeTiming();
    uint32_t size = 0;
    uint8_t* saved = tavex::DocSaveToMemory(document, size);
    benchmark::DoNotOptimize(saved);
    // Freeing the output and the document is outside the timing as well.
    state.PauseTiming();
    tavex::EngineFree(context, saved);
    tavex::DocFree(document);
    state.ResumeTiming();
  }
  // Throughput counts the source size for both benchmarks, so their rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
  tavex::DestroyEngineContext(context);
}

void BM_SaveUnsigned(benchmark::State& state) { Save(state, false); }
void BM_SaveSigned(benchmark::State& state) { Save(state, true); }

BENCHMARK(BM_SaveUnsigned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSigned)->Unit(benchmark::kMillisecond);

}  // namespace
