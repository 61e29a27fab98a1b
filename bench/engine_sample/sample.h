// The sample-document tool's pages. Each family of what the engine draws
// adds one page from its own file by defining a SamplePage and registering it
// with a static SamplePageRegistration.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/document/document.h"

namespace sample {

// Options from the command line: "--name value" (repeatable) or a bare
// "--flag" (an empty value).
using SampleOptions = std::map<std::string, std::vector<std::string>>;

struct SamplePage {
  int order;                          // pages are made in this order
  const char* title;                  // printed as the page is made
  std::vector<std::string> options;   // the options this page reads
  std::vector<std::string> flags;     // the bare flags this page reads
  // Adds the page (or pages) to the document; engine errors raise through
  // the document's context.
  void (*make)(tavex::EngineDocument* document, const SampleOptions& options);
};

struct SamplePageRegistration {
  explicit SamplePageRegistration(const SamplePage& page);
};

}  // namespace sample
