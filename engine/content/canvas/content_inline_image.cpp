// The extent of inline images (BI ... ID ... EI) in content: the size of
// their data from their dictionaries, and the end mark readers look for.
#include <cstring>

#include "engine/content/canvas/content_lexer.h"

namespace tavex::content_detail {
namespace {

bool Is(const Token& token, TokenKind kind, std::string_view text) {
  return token.kind == kind && token.text == text;
}

bool IsKey(const Token& key, std::string_view shortName, std::string_view longName) {
  return key.text == shortName || key.text == longName;
}

// A non-negative integer; anything else gives 0, which leaves the data's
// size unknown.
uint64_t WholeNumber(const Token& token) {
  if (token.kind != TokenKind::kWord || token.text.empty() || token.text.size() > 9) return 0;
  uint64_t value = 0;
  for (char c : token.text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// Components of a colour space named inline; 0 for one from the resources
// or unknown.
uint64_t ColorComponents(std::string_view name) {
  if (name == "G" || name == "DeviceGray" || name == "I" || name == "Indexed") return 1;
  if (name == "RGB" || name == "DeviceRGB") return 3;
  if (name == "CMYK" || name == "DeviceCMYK") return 4;
  return 0;
}

// What an inline image's dictionary says about the size of its data.
struct InlineImage {
  uint64_t width = 0;
  uint64_t height = 0;
  uint64_t bitsPerComponent = 0;
  uint64_t components = 0;
  bool mask = false;
  bool filtered = false;

  // The byte count of unfiltered data, or 0 when it cannot be told.
  uint64_t DataSize() const {
    const uint64_t bits = mask ? 1 : bitsPerComponent;
    const uint64_t count = mask ? 1 : components;
    if (filtered || width == 0 || height == 0 || count == 0) return 0;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return 0;
    return (width * count * bits + 7) / 8 * height;
  }
};

// An array or dictionary value, read to its end: its first name and
// whether it holds any name.
std::string_view SkipContainer(Lexer& lexer, bool& anyName) {
  std::string_view first;
  uint32_t depth = 1;
  for (;;) {
    const Token token = lexer.Next();
    switch (token.kind) {
      case TokenKind::kEnd:
        return first;
      case TokenKind::kOpen:
        ++depth;
        break;
      case TokenKind::kClose:
        if (--depth == 0) return first;
        break;
      case TokenKind::kName:
        if (first.empty()) first = token.text;
        anyName = true;
        break;
      default:
        break;
    }
  }
}

void TakeEntry(InlineImage& image, const Token& key, const Token& value, Lexer& lexer) {
  bool anyName = false;
  std::string_view name = value.kind == TokenKind::kName ? value.text : std::string_view{};
  if (value.kind == TokenKind::kOpen) {
    name = SkipContainer(lexer, anyName);
  } else if (value.kind == TokenKind::kName) {
    anyName = true;
  }
  if (IsKey(key, "W", "Width")) {
    image.width = WholeNumber(value);
  } else if (IsKey(key, "H", "Height")) {
    image.height = WholeNumber(value);
  } else if (IsKey(key, "BPC", "BitsPerComponent")) {
    image.bitsPerComponent = WholeNumber(value);
  } else if (IsKey(key, "CS", "ColorSpace")) {
    image.components = ColorComponents(name);
  } else if (IsKey(key, "IM", "ImageMask")) {
    image.mask = Is(value, TokenKind::kWord, "true");
  } else if (IsKey(key, "F", "Filter")) {
    image.filtered = anyName;
  }
}

// "EI" at position as a token of its own.
bool IsEndMark(const Lexer& lexer, uint64_t position) {
  const uint8_t* data = lexer.data();
  const uint64_t size = lexer.size();
  return position + 2 <= size && data[position] == 'E' && data[position + 1] == 'I' &&
         (position + 2 == size || !IsRegular(data[position + 2]));
}

// Where the image data starting at begin ends, after its "EI", or 0 when no
// "EI" ends it. Data whose size the dictionary gives is skipped as a whole
// when "EI" follows it; otherwise the first "EI" after white space ends it,
// which is how readers find the end of filtered data too.
uint32_t EndOfImageData(const Lexer& lexer, uint32_t begin, uint64_t dataSize) {
  const uint8_t* data = lexer.data();
  const uint32_t size = lexer.size();
  if (dataSize > 0 && begin + dataSize <= size) {
    uint64_t position = begin + dataSize;
    while (position < size && IsWhite(data[position])) ++position;
    if (IsEndMark(lexer, position)) return static_cast<uint32_t>(position + 2);
  }
  for (uint32_t position = begin; position < size; ++position) {
    const void* found = std::memchr(data + position, 'E', size - position);
    if (!found) break;
    position = static_cast<uint32_t>(static_cast<const uint8_t*>(found) - data);
    if (IsWhite(data[position - 1]) && IsEndMark(lexer, position)) return position + 2;
  }
  return 0;
}

}  // namespace

InlineImageEnd SkipInlineImage(Lexer& lexer) {
  InlineImage image;
  for (;;) {
    const Token key = lexer.Next();
    if (key.kind == TokenKind::kEnd) return {false, false, 0};
    if (Is(key, TokenKind::kWord, "ID")) break;
    if (key.kind != TokenKind::kName) continue;
    const Token value = lexer.Next();
    if (value.kind == TokenKind::kEnd) return {false, false, 0};
    if (Is(value, TokenKind::kWord, "ID")) break;
    TakeEntry(image, key, value, lexer);
  }
  // One white-space byte separates "ID" from the data.
  uint32_t begin = lexer.position();
  if (begin < lexer.size() && IsWhite(lexer.data()[begin])) ++begin;
  const uint64_t dataSize = image.DataSize();
  const uint32_t end = EndOfImageData(lexer, begin, dataSize);
  if (end > 0) {
    lexer.SetPosition(end);
    return {true, false, 0};
  }
  const uint32_t size = lexer.size();
  lexer.SetPosition(size);
  if (dataSize == 0) return {false, false, 0};
  return {false, true, begin + dataSize > size ? begin + dataSize - size : 0};
}


}  // namespace tavex::content_detail
