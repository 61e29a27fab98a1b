// The PDF tokenizer, and the parser that builds objects from its tokens.
#pragma once

#include <cstdint>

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

struct Token {
  TokenKind kind;
  char* text;       // Name, Keyword, String, HexString; owned until TokenFreeText
  int32_t integer;  // Integer value, Boolean value, delimiter code, string length
  double real;
};

struct Lexer {
  EngineDocument* document;
  EngineStream* stream;
  uint8_t endOfDataIsError;
  uint32_t depth;  // containers open in ParseObject
};

namespace err {
inline constexpr ErrorCode kUnterminatedString = 0x10005;
inline constexpr ErrorCode kIllegalHexInName = 0x10006;
inline constexpr ErrorCode kNameTooLong = 0x10007;
inline constexpr ErrorCode kIllegalCharacter = 0x10008;
inline constexpr ErrorCode kIllegalHexInString = 0x10009;
inline constexpr ErrorCode kCommandTooLong = 0x1000a;
inline constexpr ErrorCode kEofFound = 0x1000b;
inline constexpr ErrorCode kUnknownToken = 0x1000c;
inline constexpr ErrorCode kKeyNotName = 0x1000d;
inline constexpr ErrorCode kUnknownStreamLength = 0x1000e;
inline constexpr ErrorCode kDataRead = 0x1000f;
inline constexpr ErrorCode kNoEndOfStream = 0x10010;
inline constexpr ErrorCode kNoHeader = 0x10012;
inline constexpr ErrorCode kUnsupportedVersion = 0x10013;
inline constexpr ErrorCode kNoStartXref = 0x10014;
inline constexpr ErrorCode kNoStartAddress = 0x10015;
inline constexpr ErrorCode kBadXref = 0x10016;
inline constexpr ErrorCode kBadTrailer = 0x10017;
inline constexpr ErrorCode kUnexpectedEndOfStream = 0x10018;
inline constexpr ErrorCode kCorruptedXrefStream = 0x10019;
}  // namespace err

Lexer LexerOpen(EngineDocument* document, EngineStream* stream);
void LexerNextToken(Lexer* lexer, Token* token);
void TokenFreeText(EngineContext* context, Token* token);
void SkipToLineEnd(Lexer* lexer);
CosObject* ParseObject(Lexer* lexer);

// True for the bytes PDF counts as white space.
bool IsPdfWhiteSpace(int byte);

}  // namespace tavex
