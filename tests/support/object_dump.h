// Dumps every object of a document as JSON for comparison with what qpdf
// reads from the same file (tests/support/oracle.py).
#pragma once

#include <string>

#include "engine/core/document/document.h"

namespace tavex::test {

// {"N G": value, ...} over every object the table can load. Strings are
// {"s": hex}, names "/Name", references "N G R", streams
// {"dict": {...}, "data": hex}.
std::string DumpObjectsJson(EngineDocument* document);

// Runs oracle.py over the file and the engine's dump; returns its report,
// empty when everything agrees.
std::string CompareWithQpdf(EngineDocument* document, const std::string& path,
                            const std::string& password = "");

}  // namespace tavex::test
