// Writes a document's objects as a classic PDF file, for tests that check
// in-memory documents with other programs before the engine's own writer
// exists. Every object the table can load is written as it stands; nothing
// is encrypted.
#pragma once

#include <string>

#include "engine/core/document/document.h"

namespace tavex::test {

std::string WriteClassicFile(EngineDocument* document);

}  // namespace tavex::test
