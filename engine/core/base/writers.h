// Number, name and string writers, their exact lengths, code pages, and
// the small helpers every serialiser shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/atoms.h"
#include "engine/core/base/stream.h"

namespace tavex {

// The PDF transformation [a b c d e f].
struct Matrix {
  float a, b, c, d, e, f;
};

struct Rect {
  double left, bottom, right, top;
};

// Most-significant-first bit writer of the bit-level encoders. The user sets
// pending 0 and free 8 before the first put and writes a partial last byte.
struct BitWriter {
  EngineStream* stream;
  uint8_t pending;
  uint32_t freeBits;
};

uint32_t StreamWriteString(EngineStream* stream, const char* text);
uint32_t StreamWriteInteger(EngineStream* stream, int32_t value);
// At most four decimals, truncated; magnitudes above 32767 rounded to
// integers, with ".0" past 32 bits so that the text stays a real. For
// numbers the engine computes (content streams, rectangles).
uint32_t StreamWriteReal(EngineStream* stream, double value);
uint32_t StreamWriteName(EngineStream* stream, Atom atom);
uint32_t StreamWriteHex4(EngineStream* stream, uint16_t value);
uint32_t StreamWriteHexByte(EngineStream* stream, uint8_t value);
uint32_t StreamWriteBigEndian(EngineStream* stream, uint32_t value, uint32_t width);
void BitWriterPut(BitWriter* writer, uint32_t value, uint32_t bits);

char* IntegerToText(int32_t value, char* buffer);
char* IntegerToPaddedText(EngineContext* context, uint32_t value, uint32_t width);
char* NameEscape(EngineContext* context, const char* text);
char* NameEscapeBytes(EngineContext* context, const char* text, uint32_t length);
char* LiteralEscape(EngineContext* context, const uint8_t* bytes, int32_t length);

uint32_t IntegerTextLength(int32_t value);
uint32_t RealTextLength(double value);
uint32_t NameEscapedLength(const char* text);
uint32_t AtomEscapedLength(EngineContext* context, Atom atom);
uint32_t LiteralEscapedLength(const uint8_t* bytes, int32_t length);
uint32_t ValueByteWidth(int32_t value);
uint32_t ValueBitWidth(int32_t value);

uint16_t WinAnsiToUnicode(uint8_t byte);
uint8_t UnicodeToWinAnsi(uint16_t codeUnit);
int NeedsUnicode(uint16_t codeUnit);
// There is no screen font to ask here: the system character set is ANSI (0).
uint8_t GetSystemCharset();
uint32_t CharsetToCodePage(uint8_t charset);

Matrix MatrixMultiply(const Matrix& first, const Matrix& second);
Matrix MatrixSet(double a, double b, double c, double d, double e, double f);
Rect RectSet(double left, double bottom, double right, double top);
void SwapBytes32(uint32_t& value);
void SwapBytes16(uint16_t& value);
int32_t FindBytes(const uint8_t* buffer, const uint8_t* pattern, uint32_t bufferLength,
                  uint32_t patternLength);
char* TrimBlanks(char* text);

}  // namespace tavex
