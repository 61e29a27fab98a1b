// Helpers of the security tests: qpdf's view of a file's encryption, the
// file key as text, and trailers with their entries written in place.
#pragma once

#include <string>

#include "engine/core/document/document.h"

namespace tavex::test {

// One line with what qpdf reads from the Encrypt dictionary when opened
// with password: "R=.. V=.. P=.. bits=.. strings=.. streams=.. key=..".
std::string QpdfEncryption(const std::string& path, const std::string& password);

// The handler's file key in lower-case hex.
std::string FileKeyHex(const EngineDocument* document);

// The file with the entry "/key N G R" of its last trailer (the table's or
// the cross-reference stream's dictionary) replaced by a direct value: text,
// or the referenced object's own text when text is empty. The object itself,
// when it stands in the file outside object streams, becomes a null of the
// same length, so every offset stays right.
std::string WithDirectTrailerEntry(const std::string& file, const std::string& key,
                                   const std::string& text = "");

}  // namespace tavex::test
