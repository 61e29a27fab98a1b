// Stream data that qpdf, Poppler and MuPDF read although it is unusual: no
// bytes under each decoding filter, and Flate data whose closing checksum is
// wrong or missing; beside it Flate data those readers do not take as whole.
// Each is the content stream of a page in a document built here. Beside
// them, files referencing an object stream that holds nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/pdf_builder.h"

namespace tavex::test {

struct StreamCase {
  std::string name;
  std::string entries;  // the stream dictionary's filter entries
  std::string data;     // the bytes between "stream" and "endstream"
  std::string plain;    // what decoding them gives
};

// Read by every reader, each to its plain bytes.
std::vector<StreamCase> ReadableUnusualStreams();
// Flate data cut before its final block ends: errors.
std::vector<StreamCase> BrokenFlateStreams();

// Files that reference a stream typed as an object stream whose N is 0:
// it holds no object, and other readers read it as the ordinary stream it
// then is. Each is one 200 x 200 point page with a drawing.
struct UnusualFile {
  std::string name;
  std::string bytes;
  uint32_t stream;       // the empty object stream's number
  std::string streamAt;  // its path from the trailer, as ValuesAt takes it
};
std::vector<UnusualFile> EmptyObjectStreamFiles();

// A document of 200 x 200 point pages, one per case, each case's stream as
// the page's content. Every page's resources name /F1, a TrueType font
// whose font program is an empty Flate stream.
PdfBuild PagesDocument(const std::vector<StreamCase>& cases);

// Page content drawing a few lines (none red), about size bytes long.
std::string LineDrawing(size_t size);

}  // namespace tavex::test
