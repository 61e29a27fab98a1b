// The texts of the error codes, and their formatting.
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

}  // namespace

size_t FormatErrorText(ErrorCode code, char* text) {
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
  const size_t nameLength = std::strlen(name);
  const size_t messageLength = std::strlen(message);
  if (text) {
    char* out = text;
    std::memcpy(out, name, nameLength);
    out += nameLength;
    std::memcpy(out, " ( ", 3);
    out += 3;
    std::memcpy(out, message, messageLength);
    out += messageLength;
    std::memcpy(out, " )", 3);  // with the NUL
  }
  return nameLength + messageLength + 5;
}

}  // namespace tavex
