// Helpers for the tests of the writers: saving in memory, reading the
// cross-reference stream of a saved file, and sources with a
// cross-reference stream made from classic files.
#pragma once

#include <string>

#include "engine/core/document/document.h"

namespace tavex::test {

// The engine's three writers, as a document's save options choose them.
struct Writer {
  const char* name;
  uint8_t linearized;
  uint8_t objectStreams;
};
inline constexpr Writer kWriters[] = {
    {"classic", 0, 0}, {"object streams", 0, 1}, {"linearized", 1, 0}};

// The document saved by DocSave, as bytes.
std::string SaveToString(EngineDocument* document);

// The bytes with every ID string replaced by zeros, so that two saves can be
// compared.
std::string WithoutFileId(std::string bytes);

// The classic file rewritten with its catalog as the first object and its
// table replaced by a Flate-compressed cross-reference stream; object
// numbers, encryption and trailer entries stay as they are.
std::string WithCrossReferenceStream(const std::string& classic);

// The decoded rows of a saved file's cross-reference stream, and its W.
struct XrefRows {
  int w[3];
  std::string rows;
};
XrefRows ReadXrefRows(const std::string& file);

// Walks the object graphs of two files from Root and Info as qpdf reads
// them (graph_compare.py): every reference must lead to an equal object,
// whatever its number. Returns the differences, empty when they agree.
std::string CompareGraphs(const std::string& source, const std::string& output,
                          const std::string& password = "");

}  // namespace tavex::test
