// The texts of the error codes, and their formatting.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/core/base/context.h"

namespace tavex {
namespace {

struct ErrorText {
  ErrorCode code;
  const char* text;
};

#define TAVEX_NAMED_ERROR_TEXT(category, index, name, text) {MakeErrorCode(category, index), text},
#define TAVEX_UNNAMED_ERROR_TEXT(category, index, text) {MakeErrorCode(category, index), text},
constexpr ErrorText kErrorTexts[] = {
    TAVEX_ERROR_CODES(TAVEX_NAMED_ERROR_TEXT, TAVEX_UNNAMED_ERROR_TEXT)};
#undef TAVEX_NAMED_ERROR_TEXT
#undef TAVEX_UNNAMED_ERROR_TEXT

// By ErrorCategory.
constexpr const char* kCategoryNames[] = {
    "General Level",  "Cos Object Level", "File Level",
    "Page Level",     "Document Level",   "Signature Level",
};

constexpr const char* kNoError = "No Error";
// Codes outside the tables still get a readable text.
constexpr const char* kUnknownCategory = "Unknown Level";
constexpr const char* kUnknownMessage = "Unknown Error";

// strerror_r comes as the GNU function, which answers the text, or as the
// XSI one, which fills the buffer and answers 0; strerror itself may share
// one buffer between threads.
[[maybe_unused]] const char* SystemText(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* SystemText(const char* result, const char*) { return result; }

}  // namespace

size_t FormatErrorText(ErrorCode code, char* text) { return FormatErrorText(code, 0, text); }

size_t FormatErrorText(ErrorCode code, int systemError, char* text) {
  const uint32_t category = code >> 16;
  const uint32_t index = code & 0xFFFFu;
  const char* name = kUnknownCategory;
  const char* message = kUnknownMessage;
  if (category < std::size(kCategoryNames)) {
    name = kCategoryNames[category];
    if (index == 0) message = kNoError;
    for (const ErrorText& entry : kErrorTexts) {
      if (entry.code == code) message = entry.text;
    }
  }
  char buffer[128];
  const char* reason = nullptr;
  if (systemError != 0) {
    reason = SystemText(strerror_r(systemError, buffer, sizeof buffer), buffer);
    if (!reason) {
      std::snprintf(buffer, sizeof buffer, "system error %d", systemError);
      reason = buffer;
    }
  }
  const size_t nameLength = std::strlen(name);
  const size_t messageLength = std::strlen(message);
  const size_t reasonLength = reason ? std::strlen(reason) + 2 : 0;  // with ": "
  if (text) {
    char* out = text;
    std::memcpy(out, name, nameLength);
    out += nameLength;
    std::memcpy(out, " ( ", 3);
    out += 3;
    std::memcpy(out, message, messageLength);
    out += messageLength;
    if (reason) {
      std::memcpy(out, ": ", 2);
      std::memcpy(out + 2, reason, reasonLength - 2);
      out += reasonLength;
    }
    std::memcpy(out, " )", 3);  // with the NUL
  }
  return nameLength + messageLength + reasonLength + 5;
}

}  // namespace tavex
