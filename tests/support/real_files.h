// PDF files made by real tools (qpdf, Ghostscript) from a small hand-written
// document, for tests that must hold on what other programs write.
#pragma once

#include <string>
#include <vector>

namespace tavex::test {

struct RealFile {
  std::string name;  // what made it, e.g. "qpdf-objstm"
  std::string path;
};

// A three-page document with text, an image, a link and an Info
// dictionary, written by hand with a classic table.
std::string SampleDocument();

// The sample written by each tool and mode into folder.
std::vector<RealFile> MakeRealFiles(const std::string& folder);

// The sample with one incremental update that replaces page 1's content
// and Info, as a classic table with Prev.
std::string IncrementalDocument();

// The sample as a hybrid file: a classic table whose XRefStm stream places
// the catalog in an object stream.
std::string HybridDocument();

}  // namespace tavex::test
