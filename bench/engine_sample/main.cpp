// Development tool: makes a new document that shows what the engine can
// draw, one page per family, and saves it.
//
//   engine-sample OUT.pdf [options]
//
// Each page's options are listed by --help.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bench/engine_sample/sample.h"
#include "engine/core/base/context.h"
#include "engine/core/save/save.h"

namespace sample {
namespace {

// A function-local static, so a registration made by another file's static initializer finds the
// list already constructed, whatever order the files are initialized in.
std::vector<SamplePage>& Pages() {
  static std::vector<SamplePage> pages;
  return pages;
}

void PrintUsage() {
  std::fprintf(stderr, "usage: engine-sample OUT.pdf [options]\n");
  for (const SamplePage& page : Pages()) {
    std::fprintf(stderr, "  %s:", page.title);
    for (const std::string& option : page.options) std::fprintf(stderr, " --%s VALUE", option.c_str());
    for (const std::string& flag : page.flags) std::fprintf(stderr, " --%s", flag.c_str());
    std::fprintf(stderr, "\n");
  }
}

// Gathers every value given for each known name, in command-line order. Each use of a flag adds an
// empty string. The parse fails on an argument that does not start with "--", on an unknown name,
// or on a value option at the end that has no value after it.
bool ParseOptions(int argc, char** argv, SampleOptions& options) {
  std::set<std::string> withValue, bare;
  for (const SamplePage& page : Pages()) {
    withValue.insert(page.options.begin(), page.options.end());
    bare.insert(page.flags.begin(), page.flags.end());
  }
  // argv[1] is the output file, so the options start at index 2.
  for (int i = 2; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) != 0) return false;
    const std::string name = argv[i] + 2;
    // bare is checked first, so a name that one page lists as a flag and another as a value option
    // is read as a flag.
    if (bare.count(name)) {
      options[name].push_back("");
    } else if (withValue.count(name) && i + 1 < argc) {
      options[name].push_back(argv[++i]);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// Runs during static initialization of each page file's kRegistration, before main reads the list.
SamplePageRegistration::SamplePageRegistration(const SamplePage& page) { Pages().push_back(page); }

}  // namespace sample

// fontconfig 2.14 keeps a block of its configuration parse unreachable for
// the life of the process; that is the library's, not the engine's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  using namespace sample;
  SampleOptions options;
  // An output name that starts with '-' is refused, so an option is never taken for the file to
  // write.
  if (argc < 2 || argv[1][0] == '-' || !ParseOptions(argc, argv, options)) {
    PrintUsage();
    return 2;
  }
  // std::sort is not stable, so pages with the same order value may come out in any order.
  std::sort(Pages().begin(), Pages().end(),
            [](const SamplePage& a, const SamplePage& b) { return a.order < b.order; });
  tavex::EngineContext* context = tavex::CreateEngineContext();
  tavex::EngineDocument* document = nullptr;
  // step always names the phase under way, so a failure's message says which page or phase it hit.
  const char* step = "creating the document";
  const tavex::ErrorCode code = tavex::EngineRecover(
      context,
      [&] {
        document = tavex::DocNew(context);
        for (const SamplePage& page : Pages()) {
          step = page.title;
          std::printf("%s\n", page.title);
          page.make(document, options);
        }
        step = "saving";
        tavex::DocSaveToFile(document, argv[1]);
        return tavex::ErrorCode{0};
      },
      [](tavex::ErrorCode failure) { return failure; });
  // Read before the context is destroyed, because it is taken from the context.
  const int systemError = tavex::GetSystemError(context);
  // document stays null when DocNew never returned, so it is freed only if it was made.
  if (document) tavex::DocFree(document);
  tavex::DestroyEngineContext(context);
  if (code != 0) {
    // FormatErrorText is called twice. The first call, with a null buffer, gives the length; the
    // second fills a buffer one byte longer, for the terminator. resize then trims the string to
    // the length written.
    std::string text(tavex::FormatErrorText(code, systemError, nullptr) + 1, '\0');
    text.resize(tavex::FormatErrorText(code, systemError, text.data()));
    std::fprintf(stderr, "engine-sample: %s: %s\n", step, text.c_str());
    return 1;
  }
  return 0;
}
