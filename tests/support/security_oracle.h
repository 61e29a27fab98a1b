// Helpers of the security tests: qpdf's view of a file's encryption, and the
// file key as text.
#pragma once

#include <string>

#include "engine/core/document/document.h"

namespace tavex::test {

// One line with what qpdf reads from the Encrypt dictionary when opened
// with password: "R=.. V=.. P=.. bits=.. strings=.. streams=.. key=..".
std::string QpdfEncryption(const std::string& path, const std::string& password);

// The handler's file key in lower-case hex.
std::string FileKeyHex(const EngineDocument* document);

}  // namespace tavex::test
