// The tokens of content-stream bytes as readers split them, and the extent
// of inline images. Shared by the scans over old page content.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tavex::content_detail {

enum ByteClass : uint8_t { kRegular, kWhite, kDelimiter };

constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> classes{};
  for (uint8_t c : {0, 9, 10, 12, 13, 32}) classes[c] = kWhite;
  for (char c : std::string_view("()<>[]{}/%")) classes[static_cast<uint8_t>(c)] = kDelimiter;
  return classes;
}
inline constexpr std::array<uint8_t, 256> kByteClasses = MakeByteClasses();

inline bool IsWhite(uint8_t c) { return kByteClasses[c] == kWhite; }
inline bool IsRegular(uint8_t c) { return kByteClasses[c] == kRegular; }

enum class TokenKind : uint8_t {
  kEnd,
  kWord,   // a keyword, number or boolean
  kName,   // its text without the "/"
  kOpen,   // "[" or "<<"
  kClose,  // "]" or ">>"
  kOther,  // a string or a stray delimiter
};

struct Token {
  TokenKind kind;
  std::string_view text;
};

// The content's tokens in order. Nothing it meets is an error: an open
// string, hex string or comment runs to the end of the data.
class Lexer {
 public:
  Lexer(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  Token Next() {
    SkipSpaceAndComments();
    if (position_ >= size_) return {TokenKind::kEnd, {}};
    const uint32_t start = position_;
    const uint8_t c = data_[position_++];
    switch (c) {
      case '(':
        SkipStringBody();
        return {TokenKind::kOther, {}};
      case '<':
        if (Peek() == '<') {
          ++position_;
          return {TokenKind::kOpen, {}};
        }
        while (position_ < size_ && data_[position_++] != '>') {}
        return {TokenKind::kOther, {}};
      case '>':
        if (Peek() == '>') {
          ++position_;
          return {TokenKind::kClose, {}};
        }
        return {TokenKind::kOther, {}};
      case '[':
        return {TokenKind::kOpen, {}};
      case ']':
        return {TokenKind::kClose, {}};
      case '/':
        SkipRegular();
        return {TokenKind::kName, Text(start + 1)};
      default:
        if (!IsRegular(c)) return {TokenKind::kOther, {}};
        SkipRegular();
        return {TokenKind::kWord, Text(start)};
    }
  }

  // After "(": balanced parentheses, a backslash escaping the next byte.
  // The parentheses still open at the end of the data; 0 when it closes.
  uint32_t SkipStringBody() {
    uint32_t depth = 1;
    while (position_ < size_) {
      const uint8_t c = data_[position_++];
      if (c == '\\') {
        if (position_ < size_) ++position_;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        return 0;
      }
    }
    return depth;
  }

  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }
  uint32_t position() const { return position_; }
  void SetPosition(uint32_t position) { position_ = position; }

 private:
  int Peek() const { return position_ < size_ ? data_[position_] : -1; }

  void SkipSpaceAndComments() {
    while (position_ < size_) {
      const uint8_t c = data_[position_];
      if (c == '%') {
        while (position_ < size_ && data_[position_] != '\r' && data_[position_] != '\n') {
          ++position_;
        }
      } else if (IsWhite(c)) {
        ++position_;
      } else {
        return;
      }
    }
  }


  void SkipRegular() {
    while (position_ < size_ && IsRegular(data_[position_])) ++position_;
  }

  std::string_view Text(uint32_t start) const {
    return {reinterpret_cast<const char*>(data_) + start, position_ - start};
  }

  const uint8_t* data_;
  uint32_t size_;
  uint32_t position_ = 0;
};

// Where an inline image ends, after "BI".
struct InlineImageEnd {
  bool closed;  // its "EI" was found
  // Open at the end of the data: the bytes of image data still to come,
  // when its dictionary was read to "ID" and tells the data's size.
  bool sizeKnown;
  uint64_t missingBytes;
};

// Reads an inline image from after "BI": the dictionary up to "ID", then
// the data up to "EI". The lexer stays after it.
InlineImageEnd SkipInlineImage(Lexer& lexer);

}  // namespace tavex::content_detail
