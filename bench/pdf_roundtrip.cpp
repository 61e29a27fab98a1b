// Development tool: opens PDF files, saves each with its own options and
// reports the time taken.
//
//   pdf-roundtrip [--password P] OUT_DIR FILE...
//
// Prints "OK <file> <seconds>" or "ERROR <file>: <engine error text>" per
// file and exits 0 once it has run over them all.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/base/context.h"
#include "engine/core/document/document.h"
#include "engine/core/security/document_security.h"
#include "engine/core/save/save.h"

namespace {

using tavex::EngineContext;
using tavex::EngineDocument;
using tavex::ErrorCode;

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens, unlocks and saves one file; returns the engine's code, 0 on success.
ErrorCode RoundTrip(EngineContext* context, const std::string& source, const std::string& target,
                    const char* password) {
  EngineDocument* document = nullptr;
  return tavex::EngineRecover(
      context,
      [&] {
        document = tavex::DocOpenFile(context, source.c_str());
        // A password that does not fit leaves the document locked, and the
        // save refuses it.
        if (tavex::DocIsEncrypted(document)) tavex::DocCheckPassword(document, password);
        tavex::DocSaveToFile(document, target.c_str());
        tavex::DocFree(document);
        return ErrorCode{0};
      },
      [&](ErrorCode code) {
        tavex::DocFree(document);
        return code;
      });
}

}  // namespace

int main(int argc, char** argv) {
  int next = 1;
  const char* password = "";
  if (next + 1 < argc && std::strcmp(argv[next], "--password") == 0) {
    password = argv[next + 1];
    next += 2;
  }
  if (argc - next < 2) {
    std::fprintf(stderr, "usage: pdf-roundtrip [--password P] OUT_DIR FILE...\n");
    return 2;
  }
  const std::string outDir = argv[next++];
  EngineContext* context = tavex::CreateEngineContext();
  for (; next < argc; ++next) {
    const std::string source = argv[next];
    const auto start = std::chrono::steady_clock::now();
    const ErrorCode code = RoundTrip(context, source, outDir + "/" + BaseName(source), password);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (code == 0) {
      std::printf("OK %s %.6f\n", source.c_str(), elapsed.count());
    } else {
      char text[256];
      tavex::FormatErrorText(code, text);
      std::printf("ERROR %s: %s\n", source.c_str(), text);
    }
  }
  tavex::DestroyEngineContext(context);
  return 0;
}
