// Files whose references name objects the files do not hold, which every
// reader takes for null, and files whose trailer names no catalog.
#pragma once

#include <string>
#include <vector>

namespace tavex::test {

struct DanglingFile {
  std::string name;
  std::string bytes;
  // Where the references to nothing stand, each a path from the trailer
  // (keys and array indices separated by blanks, as ValuesAt takes them).
  std::vector<std::string> voidAt;
};

// One-page files, classic or with a cross-reference stream, with
// references past the table's end and to a free row inside it, in the
// page's annotations and resources, in a dictionary value and in an array.
std::vector<DanglingFile> DanglingReferenceFiles();

// Files whose trailer's Root names no object or no dictionary, with or
// without an Info dictionary written in the trailer.
std::vector<DanglingFile> MissingCatalogFiles();

// What qpdf reads at each path of the file, one line each: "null" for
// nothing (a reference to no object included), else the value's kind.
std::string ValuesAt(const std::string& path, const std::vector<std::string>& places);

}  // namespace tavex::test
