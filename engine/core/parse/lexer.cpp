// Cutting PDF bytes into tokens.
#include <charconv>
#include <cstdio>

#include "engine/core/document/document.h"
#include "engine/core/base/engine_buffer.h"
#include "engine/core/parse/lexer_detail.h"

namespace tavex {
namespace {

enum CharClass : uint8_t { kRegular = 0, kWhite = 1, kDelimiter = 2 };

constexpr auto kClasses = [] {
  struct Table {
    uint8_t byClass[256];
  } table{};
  for (int c : {0, 9, 10, 12, 13, 32}) table.byClass[c] = kWhite;
  for (char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) {
    table.byClass[static_cast<uint8_t>(c)] = kDelimiter;
  }
  return table;
}();

bool IsRegular(int c) { return c >= 0 && kClasses.byClass[c] == kRegular; }

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void ReadHexString(Lexer* lexer, Token* token) {
  EngineContext* context = lexer->document->context;
  EngineBuffer bytes(context);
  int high = -1;
  for (;;) {
    const int c = StreamGetc(lexer->stream);
    if (c < 0) RaiseError(context, err::kUnterminatedString);
    if (c == '>') break;
    if (IsPdfWhiteSpace(c)) continue;
    const int value = HexValue(c);
    if (value < 0) RaiseError(context, err::kIllegalHexInString);
    if (high < 0) {
      high = value;
    } else {
      bytes.Push(static_cast<uint8_t>(high << 4 | value));
      high = -1;
    }
  }
  if (high >= 0) bytes.Push(static_cast<uint8_t>(high << 4));
  token->kind = kTokenHexString;
  token->integer = static_cast<int32_t>(bytes.size());
  token->text = bytes.ReleaseText();
}

void ReadLiteralString(Lexer* lexer, Token* token) {
  EngineContext* context = lexer->document->context;
  EngineStream* stream = lexer->stream;
  EngineBuffer bytes(context);
  uint32_t depth = 1;
  for (;;) {
    int c = StreamGetc(stream);
    if (c < 0) RaiseError(context, err::kUnterminatedString);
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) break;
    } else if (c == '\\') {
      c = StreamGetc(stream);
      switch (c) {
        case -1: RaiseError(context, err::kUnterminatedString);
        case 'n': c = 10; break;
        case 'r': c = 13; break;
        case 't': c = 9; break;
        case 'b': c = 8; break;
        case 'f': c = 12; break;
        case '\n':
          continue;
        case '\r':
          if (StreamPeek(stream) == '\n') StreamGetc(stream);
          continue;
        default:
          if (c >= '0' && c <= '7') {
            int value = c - '0';
            for (int i = 0; i < 2; ++i) {
              const int next = StreamPeek(stream);
              if (next < '0' || next > '7') break;
              value = value * 8 + (StreamGetc(stream) - '0');
            }
            c = value & 0xFF;
          }
          break;
      }
    }
    bytes.Push(static_cast<uint8_t>(c));
  }
  token->kind = kTokenString;
  token->integer = static_cast<int32_t>(bytes.size());
  token->text = bytes.ReleaseText();
}

void ReadName(Lexer* lexer, Token* token) {
  EngineContext* context = lexer->document->context;
  EngineStream* stream = lexer->stream;
  char* text = token->shortText;
  uint32_t length = 0;
  // A name outgrowing the token's own buffer continues here.
  EngineBuffer longText(context);
  auto put = [&](int byte) {
    if (length + 1 < kTokenLimit) {
      text[length++] = static_cast<char>(byte);
      return;
    }
    if (length >= kNameLimit) RaiseError(context, err::kNameTooLong);
    if (longText.size() == 0) longText.Append(text, length);
    longText.Push(static_cast<uint8_t>(byte));
    ++length;
  };
  while (IsRegular(StreamPeek(stream))) {
    const int c = StreamGetc(stream);
    if (c == '#' && HexValue(StreamPeek(stream)) >= 0) {
      const int high = HexValue(StreamGetc(stream));
      const int low = HexValue(StreamPeek(stream));
      if (low < 0) RaiseError(context, err::kIllegalHexInName);
      StreamGetc(stream);
      put(high << 4 | low);
    } else {
      put(c);
    }
  }
  token->kind = kTokenName;
  token->integer = static_cast<int32_t>(length);
  if (longText.size() > 0) {
    token->text = longText.ReleaseText();
  } else {
    text[length] = '\0';
    token->text = text;
  }
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The text of a real as the file gives it, for a correctly rounded
// conversion. Digits past the buffer are not kept: whole-part digits then
// count in the exponent, fraction digits that far out cannot change a
// double.
class RealText {
 public:
  void Put(char c) {
    if (length_ < kCapacity) {
      text_[length_++] = c;
    } else if (!fraction_) {
      ++droppedWholeDigits_;
    }
  }
  void StartFraction() {
    fraction_ = true;
    Put('.');
  }
  double Value() {
    if (droppedWholeDigits_ > 0) {
      length_ += static_cast<uint32_t>(std::snprintf(text_ + length_, sizeof text_ - length_,
                                                     "e%u", droppedWholeDigits_));
    }
    double value = 0;
    const auto result = std::from_chars(text_, text_ + length_, value);
    if (result.ec == std::errc::result_out_of_range) return 0;
    return value;
  }

 private:
  static constexpr uint32_t kCapacity = 100;
  char text_[kCapacity + 16];
  uint32_t length_ = 0;
  uint32_t droppedWholeDigits_ = 0;
  bool fraction_ = false;
};

// Whether a double holds the whole number magnitude exactly: always up to
// 2^53, beyond that only where the number falls on a double.
bool DoubleHoldsExactly(uint64_t magnitude, double value) {
  constexpr double kTwoTo64 = 18446744073709551616.0;
  return value < kTwoTo64 && static_cast<uint64_t>(value) == magnitude;
}

// A number: an optional sign ("+" or "-"), digits, and for a real a point
// with more digits on either side.
void ReadNumber(Lexer* lexer, Token* token, int first) {
  EngineStream* stream = lexer->stream;
  const bool negative = first == '-';
  uint64_t integer = 0;
  bool past64Bits = false;
  RealText realText;
  if (negative) realText.Put('-');
  bool isReal = first == '.';
  if (IsDigit(first)) {
    integer = static_cast<uint64_t>(first - '0');
    realText.Put(static_cast<char>(first));
  }
  if (!isReal) {
    while (IsDigit(StreamPeek(stream))) {
      const int digit = StreamGetc(stream);
      const auto value = static_cast<uint64_t>(digit - '0');
      if (integer > (UINT64_MAX - value) / 10) past64Bits = true;
      integer = integer * 10 + value;
      realText.Put(static_cast<char>(digit));
    }
    if (StreamPeek(stream) == '.') {
      StreamGetc(stream);
      isReal = true;
    }
  }
  if (isReal) {
    realText.StartFraction();
    while (IsDigit(StreamPeek(stream))) realText.Put(static_cast<char>(StreamGetc(stream)));
    token->kind = kTokenReal;
    token->real = realText.Value();
    token->wholeNumber = false;
    return;
  }
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (!past64Bits && integer <= limit) {
    token->kind = kTokenInteger;
    token->integer = static_cast<int32_t>(negative ? 0 - integer : integer);
    return;
  }
  // Past 32 bits the integer is held as a real, which a writer gives back
  // in the same digits; one a double cannot hold exactly is refused rather
  // than read, and later written, as another number.
  const auto magnitude = static_cast<double>(integer);
  if (past64Bits || !DoubleHoldsExactly(integer, magnitude)) {
    RaiseError(lexer->document->context, err::kNumberTooLarge);
  }
  token->kind = kTokenReal;
  token->real = negative ? -magnitude : magnitude;
  token->wholeNumber = true;
}

void ReadKeyword(Lexer* lexer, Token* token, int first) {
  EngineContext* context = lexer->document->context;
  char* text = token->shortText;
  uint32_t length = 0;
  text[length++] = static_cast<char>(first);
  while (IsRegular(StreamPeek(lexer->stream))) {
    if (length + 1 >= kTokenLimit) RaiseError(context, err::kCommandTooLong);
    text[length++] = static_cast<char>(StreamGetc(lexer->stream));
  }
  text[length] = '\0';
  const std::string_view word(text, length);
  if (word == "true" || word == "false") {
    token->kind = kTokenBoolean;
    token->integer = text[0] == 't' ? 1 : 0;
  } else if (word == "null") {
    token->kind = kTokenNull;
  } else {
    token->kind = kTokenKeyword;
    token->integer = static_cast<int32_t>(length);
    token->text = text;
  }
}

}  // namespace

bool IsPdfWhiteSpace(int byte) { return byte >= 0 && kClasses.byClass[byte] == kWhite; }

Lexer LexerOpen(EngineDocument* document, EngineStream* stream) {
  return Lexer{document, stream, 1, 0};
}

void LexerNextToken(Lexer* lexer, Token* token) {
  EngineStream* stream = lexer->stream;
  EngineContext* context = lexer->document->context;
  // Field by field: the short text needs no clearing.
  token->kind = kTokenEndOfFile;
  token->text = nullptr;
  token->integer = 0;
  token->real = 0;
  for (;;) {
    const int c = StreamGetc(stream);
    if (c < 0) return;
    if (IsPdfWhiteSpace(c)) continue;
    switch (c) {
      case '%':
        for (int d = StreamGetc(stream); d >= 0 && d != '\r' && d != '\n';) d = StreamGetc(stream);
        continue;
      case '[':
      case ']':
        token->kind = kTokenDelimiter;
        token->integer = c == '[' ? kDelimArrayOpen : kDelimArrayClose;
        return;
      case '<':
        if (StreamPeek(stream) == '<') {
          StreamGetc(stream);
          token->kind = kTokenDelimiter;
          token->integer = kDelimDictOpen;
          return;
        }
        ReadHexString(lexer, token);
        return;
      case '>':
        if (StreamPeek(stream) != '>') RaiseError(context, err::kIllegalCharacter);
        StreamGetc(stream);
        token->kind = kTokenDelimiter;
        token->integer = kDelimDictClose;
        return;
      case ')':
      case '{':
      case '}':
        RaiseError(context, err::kIllegalCharacter);
      case '(':
        ReadLiteralString(lexer, token);
        return;
      case '/':
        ReadName(lexer, token);
        return;
      default:
        if (c == '-' || c == '+' || c == '.' || IsDigit(c)) {
          ReadNumber(lexer, token, c);
        } else {
          ReadKeyword(lexer, token, c);
        }
        return;
    }
  }
}

void TokenFreeText(EngineContext* context, Token* token) {
  if (token->text != token->shortText) EngineFree(context, token->text);
  token->text = nullptr;
}

void SkipToLineEnd(Lexer* lexer) {
  for (;;) {
    const int c = StreamGetc(lexer->stream);
    if (c < 0 || c == '\n') return;
    if (c == '\r') {
      if (StreamPeek(lexer->stream) == '\n') StreamGetc(lexer->stream);
      return;
    }
  }
}

}  // namespace tavex
