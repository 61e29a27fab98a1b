// Files saved incrementally whose newer revisions move, replace or delete
// objects that an older object stream still holds, as viewers write them
// when a form is filled, notes are added or a page is edited.
#pragma once

#include <string>
#include <vector>

namespace tavex::test {

struct RevisionFile {
  std::string name;
  std::string bytes;
  // The objects to load first, in order: the old object stream is reached
  // through them before the objects a newer revision moved.
  std::vector<int> firstReached;
  // What RevisionProbe shows of the newest revision.
  std::string newest;
  // pypdf cannot read a cross-reference stream whose Length is a
  // reference: it shows only what the engine writes of such a file.
  bool pypdfReadsSource = true;
};

// Each file has two or three revisions; the first keeps its objects in
// object stream 20 (or, for the hybrid file, plain and then in stream 20).
std::vector<RevisionFile> RevisionFiles();

// What readers show of each file: the Info title, every form field with
// its value and the subtypes of page 1's annotations as pypdf reads them,
// and page 1's text as pdftotext reads it; one line each. One run for all
// the files, as pypdf takes a while to start.
std::vector<std::string> RevisionProbe(const std::vector<std::string>& paths);

}  // namespace tavex::test
