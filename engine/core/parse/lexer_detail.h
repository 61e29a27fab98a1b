// The PDF tokenizer, and the parser that builds objects from its tokens.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/objects/cos.h"
#include "engine/core/base/stream.h"

namespace tavex {

enum TokenKind : uint32_t {
  kTokenInteger = 0,
  kTokenReal = 1,
  kTokenEndOfFile = 2,
  kTokenBoolean = 3,
  kTokenNull = 4,
  kTokenDelimiter = 5,
  kTokenName = 6,
  kTokenKeyword = 7,
  kTokenString = 8,
  kTokenHexString = 9,
};

enum DelimiterCode : uint32_t {
  kDelimArrayOpen = 0,
  kDelimArrayClose = 1,
  kDelimDictOpen = 2,
  kDelimDictClose = 3,
};

// Keywords are never longer than this, terminator included; names of this
// length or more move out of the token into an allocation of their own.
inline constexpr uint32_t kTokenLimit = 128;
// Names are often longer than PDF's advised 127 bytes (font resource names
// built from long font names) and every other reader takes them; the
// bound only keeps one hostile token from growing without end.
inline constexpr uint32_t kNameLimit = 65535;

struct Token {
  TokenKind kind = kTokenEndOfFile;
  // Name, Keyword, String, HexString; owned until TokenFreeText. Names and
  // keywords, the bulk of a file's tokens, are held in shortText, so that
  // reading them allocates nothing; only a long name is allocated.
  char* text = nullptr;
  int32_t integer = 0;  // Integer value, Boolean value, delimiter code, string length
  // A Real; also an integer whose text does not fit 32 bits, which is held
  // exactly or refused, never wrapped.
  double real = 0;
  // A Real that was such an integer (no point in its text).
  bool wholeNumber = false;
  char shortText[kTokenLimit];  // left uninitialised: only what is read is used
};

struct Lexer {
  EngineDocument* document;
  EngineStream* stream;
  uint8_t endOfDataIsError;
  uint32_t depth;  // containers open in ParseObject
};

void TokenFreeText(EngineContext* context, Token* token);

// Whether the token is that keyword. Compared by length and bytes, with no
// call: a keyword's text holds no NUL (NUL is white space), and every
// object read asks this of a token or two.
inline bool TokenIsKeyword(const Token& token, std::string_view keyword) {
  return token.kind == kTokenKeyword &&
         std::string_view(token.text, static_cast<uint32_t>(token.integer)) == keyword;
}

// A token whose text is freed when the scope ends, on every path.
struct ScopedToken {
  explicit ScopedToken(EngineContext* owner) : context(owner) {}
  ScopedToken(const ScopedToken&) = delete;
  ScopedToken& operator=(const ScopedToken&) = delete;
  EngineContext* context;
  Token token;
  // Most tokens hold no text of their own: no call for them.
  ~ScopedToken() {
    if (token.text) TokenFreeText(context, &token);
  }
};

Lexer LexerOpen(EngineDocument* document, EngineStream* stream);
void LexerNextToken(Lexer* lexer, Token* token);
void SkipToLineEnd(Lexer* lexer);
CosObject* ParseObject(Lexer* lexer);
// The value of an indirect object: as ParseObject, with a keyword or a
// closing delimiter, which are no objects, read as null.
CosObject* ParseIndirectValue(Lexer* lexer);

// True for the bytes PDF counts as white space.
bool IsPdfWhiteSpace(int byte);

}  // namespace tavex
