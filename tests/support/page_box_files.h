// One-page files whose MediaBox and CropBox stand on the page, on the
// Pages node above it or on the top node: boxes both Poppler and MuPDF
// take, boxes both pass over, boxes they read differently, and references
// to objects the file does not hold (which a copy writes as null, and
// MuPDF then passes over where it stopped at them). For each, the area
// both readers show, in the file and in a copy, or the code the engine
// refuses the page's boxes with.
#pragma once

#include <string>
#include <vector>

#include "engine/core/base/context.h"

namespace tavex::test {

struct PageBoxFile {
  std::string label;  // the top node's, the node's and the page's entries
  std::string bytes;
  // The file as a copy writes it, each reference to no object as null.
  std::string copyBytes;
  std::vector<double> shown;  // left, bottom, right, top; empty where refused
  ErrorCode refused;          // 0 where both readers show the same area
};

// Every page draws a black square from kMarkLow to kMarkHigh on both axes
// of user space, inside every area the readers show, and writes
// kPageText in invisible text.
inline constexpr int kMarkLow = 45;
inline constexpr int kMarkHigh = 55;
inline constexpr const char* kPageText = "Boxes";

std::vector<PageBoxFile> PageBoxFiles();

}  // namespace tavex::test
