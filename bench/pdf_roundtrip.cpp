// Development tool: opens PDF files, saves each with its own options and
// reports the time taken.
//
//   pdf-roundtrip [--password P] OUT_DIR FILE...
//
// P is taken as typed text in UTF-8, as the program's window takes it.
// Prints "OK <file> <seconds>", "ERROR <file>: <engine error text>" or
// "ERROR <file>: the password does not open the file" per file and exits 0
// once it has run over them all.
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

struct Outcome {
  ErrorCode code;  // 0 on success
  bool wrongPassword;
  int systemError;  // the failed system call's errno value behind code, or 0
};

// Opens, unlocks and saves one file.
Outcome RoundTrip(EngineContext* context, const std::string& source, const std::string& target,
                  const char* password) {
  EngineDocument* document = nullptr;
  return tavex::EngineRecover(
      context,
      [&] {
        document = tavex::DocOpenFile(context, source.c_str());
        if (tavex::DocIsEncrypted(document) &&
            tavex::DocCheckTypedPassword(document, password) == 0) {
          tavex::DocFree(document);
          return Outcome{0, true, 0};
        }
        tavex::DocSaveToFile(document, target.c_str());
        tavex::DocFree(document);
        return Outcome{0, false, 0};
      },
      [&](ErrorCode code) {
        const int systemError = tavex::GetSystemError(context);
        tavex::DocFree(document);
        return Outcome{code, false, systemError};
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
    const Outcome outcome =
        RoundTrip(context, source, outDir + "/" + BaseName(source), password);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (outcome.wrongPassword) {
      std::printf("ERROR %s: the password does not open the file\n", source.c_str());
    } else if (outcome.code == 0) {
      std::printf("OK %s %.6f\n", source.c_str(), elapsed.count());
    } else {
      const int systemError = outcome.systemError;
      std::string text(tavex::FormatErrorText(outcome.code, systemError, nullptr) + 1, '\0');
      text.resize(tavex::FormatErrorText(outcome.code, systemError, text.data()));
      std::printf("ERROR %s: %s\n", source.c_str(), text.c_str());
    }
  }
  tavex::DestroyEngineContext(context);
  return 0;
}
