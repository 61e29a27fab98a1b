// Pairing the "q" and "Q" of existing content, and padding it so that it
// stays inside the state it is given.
#include "engine/content/canvas/content_balance.h"

#include <array>
#include <cstring>
#include <string_view>

#include "engine/content/canvas/canvas_detail.h"

namespace tavex {
namespace {

enum ByteClass : uint8_t { kRegular, kWhite, kDelimiter };

constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> classes{};
  for (uint8_t c : {0, 9, 10, 12, 13, 32}) classes[c] = kWhite;
  for (char c : std::string_view("()<>[]{}/%")) classes[static_cast<uint8_t>(c)] = kDelimiter;
  return classes;
}
constexpr std::array<uint8_t, 256> kByteClasses = MakeByteClasses();

// The bytes at which the count may change: "q", "Q", "B" of "BI", and the
// delimiters that open or close strings, comments, arrays and dictionaries.
constexpr std::array<bool, 256> MakeMarks() {
  std::array<bool, 256> marks{};
  for (char c : std::string_view("qQB()<>[]%")) marks[static_cast<uint8_t>(c)] = true;
  return marks;
}
constexpr std::array<bool, 256> kMarks = MakeMarks();

bool IsWhite(uint8_t c) { return kByteClasses[c] == kWhite; }
bool IsRegular(uint8_t c) { return kByteClasses[c] == kRegular; }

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

  // After "(": balanced parentheses, a backslash escaping the next byte.
  void SkipStringBody() {
    uint32_t depth = 1;
    while (position_ < size_) {
      const uint8_t c = data_[position_++];
      if (c == '\\') {
        if (position_ < size_) ++position_;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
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

// Where the image data starting at begin ends, after its "EI". Data whose
// size the dictionary gives is skipped as a whole when "EI" follows it;
// otherwise the first "EI" after white space ends it, which is how readers
// find the end of filtered data too.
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
  return size;
}

// After "BI": the dictionary up to "ID", then the data up to "EI".
void SkipInlineImage(Lexer& lexer) {
  InlineImage image;
  for (;;) {
    const Token key = lexer.Next();
    if (key.kind == TokenKind::kEnd) return;
    if (Is(key, TokenKind::kWord, "ID")) break;
    if (key.kind != TokenKind::kName) continue;
    const Token value = lexer.Next();
    if (value.kind == TokenKind::kEnd) return;
    if (Is(value, TokenKind::kWord, "ID")) break;
    TakeEntry(image, key, value, lexer);
  }
  // One white-space byte separates "ID" from the data.
  uint32_t begin = lexer.position();
  if (begin < lexer.size() && IsWhite(lexer.data()[begin])) ++begin;
  lexer.SetPosition(EndOfImageData(lexer, begin, image.DataSize()));
}

}  // namespace

ContentBalance ContentGetBalance(const uint8_t* data, uint32_t size) {
  ContentBalance balance{0, 0};
  // Operators inside an array or a dictionary are operands, never run.
  uint32_t nesting = 0;
  // A word starts after a byte that is neither regular (the word would go
  // on) nor "/" (it would be a name), and ends before a byte that is not
  // regular.
  const auto starts = [&](uint32_t at) {
    return at == 0 || (!IsRegular(data[at - 1]) && data[at - 1] != '/');
  };
  const auto ends = [&](uint32_t at) { return at >= size || !IsRegular(data[at]); };
  Lexer lexer(data, size);
  uint32_t at = 0;
  while (at < size) {
    // Most content is numbers and other operators: skip to a byte that
    // may change the count.
    while (at < size && !kMarks[data[at]]) ++at;
    if (at >= size) break;
    switch (data[at]) {
      case 'q':
      case 'Q':
        if (nesting == 0 && starts(at) && ends(at + 1)) {
          if (data[at] == 'q') {
            ++balance.openSaves;
          } else if (balance.openSaves > 0) {
            --balance.openSaves;
          } else {
            ++balance.unmatchedRestores;
          }
        }
        ++at;
        break;
      case 'B':
        if (nesting == 0 && at + 1 < size && data[at + 1] == 'I' && starts(at) && ends(at + 2)) {
          lexer.SetPosition(at + 2);
          SkipInlineImage(lexer);
          at = lexer.position();
        } else {
          ++at;
        }
        break;
      case '[':
        ++nesting;
        ++at;
        break;
      case ']':
        if (nesting > 0) --nesting;
        ++at;
        break;
      case '>':
        if (at + 1 < size && data[at + 1] == '>') {
          if (nesting > 0) --nesting;
          at += 2;
        } else {
          ++at;
        }
        break;
      case '%':
        while (at < size && data[at] != '\r' && data[at] != '\n') ++at;
        break;
      default:
        // "(" and "<": a string, a dictionary or a hex string, as the lexer
        // reads them; a stray ")" alone.
        lexer.SetPosition(at);
        if (lexer.Next().kind == TokenKind::kOpen) ++nesting;
        at = lexer.position();
        break;
    }
  }
  return balance;
}

void CanvasBalanceContent(PageCanvas* canvas, uint32_t start) {
  EngineStream* content = canvas->content;
  const uint32_t end = StreamGetSize(content);
  const uint8_t* bytes = StreamGetBuffer(content);
  if (!bytes || start >= end) return;
  const ContentBalance balance = ContentGetBalance(bytes + start, end - start);
  StreamSeek(content, end);
  if (balance.unmatchedRestores > 0) {
    // The "q" lines are written at the end, which grows the data (and
    // raises when it cannot), then the old content moves up past them.
    uint8_t lines[512];
    for (uint32_t i = 0; i < sizeof lines; i += 2) {
      lines[i] = 'q';
      lines[i + 1] = canvas->lineEnd;
    }
    uint64_t remaining = uint64_t{balance.unmatchedRestores} * 2;
    while (remaining > 0) {
      const uint32_t count = remaining < sizeof lines ? static_cast<uint32_t>(remaining)
                                                      : static_cast<uint32_t>(sizeof lines);
      StreamWrite(content, lines, count);
      remaining -= count;
    }
    uint8_t* moved = StreamGetWritableBuffer(content);
    const uint32_t padding = StreamGetSize(content) - end;
    std::memmove(moved + start + padding, moved + start, end - start);
    for (uint32_t i = 0; i < padding; i += 2) {
      moved[start + i] = 'q';
      moved[start + i + 1] = canvas->lineEnd;
    }
  }
  for (uint32_t i = 0; i < balance.openSaves; ++i) CanvasWriteOperator(canvas, "Q");
}

}  // namespace tavex
