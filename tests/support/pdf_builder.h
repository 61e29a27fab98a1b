// Builds small PDF files from readable object text for tests, computing the
// offsets, the cross-reference table and startxref.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tavex::test {

struct PdfObject {
  int number;
  std::string body;  // what stands between "N G obj" and "endobj"
  int generation = 0;
};

struct PdfBuild {
  std::string header = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  std::vector<PdfObject> objects;
  std::string trailerExtra;  // more trailer entries, e.g. "/Info 3 0 R"
  int root = 1;
};

// A whole file: header, objects, a classic table and trailer.
std::string BuildPdf(const PdfBuild& build);

// An object stream holding the given objects, and a file whose
// cross-reference stream (unfiltered, W [1 4 2]) places them there.
struct ObjectStreamGroup {
  int number;                        // the object stream's own number
  std::vector<PdfObject> members;    // objects inside it
  // When set, the stream's N/First entries and data as given, for broken
  // object streams.
  std::string headerOverride = {};
  std::string dataOverride = {};
};
std::string BuildXrefStreamPdf(const PdfBuild& build, const std::vector<ObjectStreamGroup>& groups);

// One incremental update of a file: its objects, its object streams, the
// numbers it frees, and a section whose Prev is the file's last section.
struct PdfRevision {
  std::vector<PdfObject> objects;          // written as plain objects
  std::vector<ObjectStreamGroup> groups;   // new object streams
  std::vector<std::pair<int, int>> freed;  // number and the generation it is freed with
  // A classic table in place of a cross-reference stream; the members of
  // its object streams then go into an XRefStm stream, as in a hybrid file,
  // and the table leaves them out.
  bool table = false;
  std::string trailerExtra;
};
// The file with the revision appended. The section's own stream (the
// cross-reference stream, or the XRefStm stream) takes the first number
// the file has not used, unless streamNumber gives one.
std::string AppendRevision(const std::string& file, const PdfRevision& revision,
                           int streamNumber = 0);

// Data as zlib's compress2 makes it at its default level: what a
// FlateDecode stream of a file holds.
std::string Deflated(const std::string& data);

// A stream object body with a correct Length.
std::string StreamBody(const std::string& dictEntries, const std::string& data);

// A one-page document with the given page content, as object text.
PdfBuild OnePageDocument(const std::string& content);

// A document of one page per content, in order: the catalog is object 1,
// the Pages node 2 with nodeEntries added, page n object 10 + 2n and its
// content stream the next.
PdfBuild PagesOfContents(const std::vector<std::string>& contents,
                         const std::string& nodeEntries);

// Runs a shell command; returns its standard output, and the exit status
// through status when given.
std::string RunCommand(const std::string& command, int* status = nullptr);

// Writes bytes to a file in folder and returns its path.
std::string WriteFixture(const std::string& folder, const std::string& name,
                         const std::string& bytes);

}  // namespace tavex::test
