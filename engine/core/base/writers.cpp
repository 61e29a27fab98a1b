/*
 * Output helpers for saved files: writers put integers, reals, names, hex digits and big-endian
 * fields on an EngineStream, and matching length functions return how many bytes the same value
 * would take. Reals have three forms: FormatReal rounds to at most four decimals, FormatExactReal
 * keeps the shortest text that reads back, and FormatWholeNumber writes whole digits. The
 * real-number length functions run the same formatter as their writers into a scratch buffer, so a
 * measured length and the written bytes agree. The file also packs bits, escapes names and literal
 * strings into context-allocated NUL-terminated copies, and holds the WinAnsi table and small
 * matrix, rectangle and byte helpers.
 */
#include "engine/core/base/writers.h"
#include "engine/core/base/atoms_detail.h"
#include "engine/core/base/writers_detail.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tavex {
namespace {

// Lowercase hex digits, used for name escapes and the hex writers.
constexpr char kHexDigits[] = "0123456789abcdef";

// Room for the longest real text: the largest double written in full is 309
// digits and ".0"; the smallest subnormal in plain decimals is "0." and
// 324 digits; a sign and the NUL.
constexpr size_t kRealTextCapacity = 340;

// Bytes outside 0x21-0x7E and the delimiters or '#' become #xx, so a space becomes "#20". Byte 0
// returns above, so strchr never matches the terminator.
bool NameByteNeedsEscape(uint8_t byte) {
  if (byte < 0x21 || byte > 0x7E) return true;
  return std::strchr("%()<>[]{}/#", byte) != nullptr;
}

// PDF's integers end at 32 bits. A whole real past them written as plain
// digits would be read as an integer no reader need hold (qpdf refuses
// those past 64 bits, and so does the lexer): it keeps a point.
bool WholeNeedsPoint(double whole) { return whole > INT32_MAX || whole < INT32_MIN; }

// Appends ".0" and returns the new length; the caller's buffer must have room.
size_t AppendPoint(char* out, size_t length) {
  out[length++] = '.';
  out[length++] = '0';
  return length;
}

// A whole number in full digits; from 2^53 on every double is one, and the
// shortest text that reads back as it may end in zeros where the number
// has other digits.
size_t FormatWholeDigits(double x, char* out) {
  return static_cast<size_t>(
      std::to_chars(out, out + kRealTextCapacity, x, std::chars_format::fixed, 0).ptr - out);
}

// The text of a real as written into objects and content streams; returns
// its length. The buffer holds kRealTextCapacity bytes.
size_t FormatReal(double x, char* out) {
  // NaN is written as 0.
  if (std::isnan(x)) {
    out[0] = '0';
    return 1;
  }
  // 32767 keeps the scaled value below: 32767 * 10000 is 327,670,000, well inside int32, so the
  // cast cannot overflow. Larger magnitudes become whole numbers, for example 40000.6 becomes
  // "40001".
  if (std::fabs(x) > 32767.0) {
    // Half away from zero. std::round is x + 0.5 truncated, without that
    // sum's own rounding for the odd integers from 2^52 on.
    const double rounded = std::round(x);
    // Infinity survives rounding and is written as 0.
    if (std::isinf(rounded)) {
      out[0] = '0';
      return 1;
    }
    const size_t length = FormatWholeDigits(rounded, out);
    // 3e9 becomes "3000000000.0".
    return WholeNeedsPoint(rounded) ? AppendPoint(out, length) : length;
  }
  const double scaled = x * 10000.0;
  // Truncating instead of rounding means 1.23456 scales to 12345.6 and gives "1.2345". A tiny
  // value such as -0.00001 gives v 0 and is written "0", never "-0".
  const int32_t v = static_cast<int32_t>(scaled);  // truncates toward zero
  if (v == 0) {
    out[0] = '0';
    return 1;
  }
  size_t length = 0;
  // The negation goes through int64; v is at least -327,670,000 here.
  uint32_t magnitude = v < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(v))
                             : static_cast<uint32_t>(v);
  if (v < 0) out[length++] = '-';
  // -1.5 gives v -15000, so "-" and then "1.5000".
  length += static_cast<size_t>(std::snprintf(out + length, kRealTextCapacity - length, "%u.%04u",
                                              magnitude / 10000, magnitude % 10000));
  while (out[length - 1] == '0') --length;
  // After the trailing zeros are trimmed, "2.0000" has become "2."; dropping the point leaves "2".
  if (out[length - 1] == '.') --length;
  return length;
}

// Zero, including -0, and non-finite values become "0". No point is added even past 32 bits.
size_t FormatWholeNumber(double x, char* out) {
  if (!std::isfinite(x) || x == 0) {
    out[0] = '0';
    return 1;
  }
  return FormatWholeDigits(x, out);
}

// Same "0" rule for zero and non-finite values as FormatWholeNumber.
size_t FormatExactReal(double x, char* out) {
  if (!std::isfinite(x) || x == 0) {
    out[0] = '0';
    return 1;
  }
  // From 2^53 on every double is whole and beyond int32, so it always keeps ".0".
  if (std::fabs(x) >= 9007199254740992.0) {
    return AppendPoint(out, FormatWholeDigits(x, out));
  }
  // Without a precision, to_chars gives the shortest fixed text that reads back: 0.1 gives "0.1".
  const size_t length = static_cast<size_t>(
      std::to_chars(out, out + kRealTextCapacity, x, std::chars_format::fixed).ptr - out);
  // Whole values past int32, such as 1e10, get ".0"; smaller whole values stay plain integers.
  return std::trunc(x) == x && WholeNeedsPoint(x) ? AppendPoint(out, length) : length;
}

}  // namespace

// Returns what StreamWrite returns.
uint32_t StreamWriteString(EngineStream* stream, const char* text) {
  return StreamWrite(stream, text, static_cast<uint32_t>(std::strlen(text)));
}

// 12 bytes fit "-2147483648" and its NUL.
uint32_t StreamWriteInteger(EngineStream* stream, int32_t value) {
  char buffer[12];
  IntegerToText(value, buffer);
  return StreamWriteString(stream, buffer);
}

uint32_t StreamWriteReal(EngineStream* stream, double value) {
  char buffer[kRealTextCapacity];
  const size_t length = FormatReal(value, buffer);
  return StreamWrite(stream, buffer, static_cast<uint32_t>(length));
}

uint32_t StreamWriteExactReal(EngineStream* stream, double value) {
  char buffer[kRealTextCapacity];
  const size_t length = FormatExactReal(value, buffer);
  return StreamWrite(stream, buffer, static_cast<uint32_t>(length));
}

uint32_t StreamWriteWholeNumber(EngineStream* stream, double value) {
  char buffer[kRealTextCapacity];
  const size_t length = FormatWholeNumber(value, buffer);
  return StreamWrite(stream, buffer, static_cast<uint32_t>(length));
}

// Writes the escaped text kept on the atom's node; no escaping is done here.
uint32_t StreamWriteName(EngineStream* stream, Atom atom) {
  const AtomNode* node = AtomGetNode(stream->context, atom);
  return StreamWrite(stream, node->escapedText, node->escapedLength);
}

// High nibble first: 0x20AC gives "20ac".
uint32_t StreamWriteHex4(EngineStream* stream, uint16_t value) {
  const char text[4] = {kHexDigits[value >> 12], kHexDigits[(value >> 8) & 15],
                        kHexDigits[(value >> 4) & 15], kHexDigits[value & 15]};
  return StreamWrite(stream, text, 4);
}

uint32_t StreamWriteHexByte(EngineStream* stream, uint8_t value) {
  const char text[2] = {kHexDigits[value >> 4], kHexDigits[value & 15]};
  return StreamWrite(stream, text, 2);
}

// Most significant byte first. A width outside 2-4 becomes 1 and writes only the low byte; 0x1234
// at width 3 gives 00 12 34.
uint32_t StreamWriteBigEndian(EngineStream* stream, uint32_t value, uint32_t width) {
  uint8_t bytes[4];
  if (width < 2 || width > 4) width = 1;
  for (uint32_t i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
  return StreamWrite(stream, bytes, width);
}

// Packs most significant bit first; freeBits counts the unfilled low bits of pending. With 3 free
// bits, putting 10110 in 5 bits emits pending|101, then keeps 10 in the top of a fresh byte with 6
// bits free.
void BitWriterPut(BitWriter* writer, uint32_t value, uint32_t bits) {
  while (bits > writer->freeBits) {
    bits -= writer->freeBits;
    writer->pending |= static_cast<uint8_t>((value >> bits) & ((1u << writer->freeBits) - 1));
    StreamPutc(writer->stream, writer->pending);
    writer->pending = 0;
    writer->freeBits = 8;
  }
  const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  writer->pending |= static_cast<uint8_t>((value & mask) << (writer->freeBits - bits));
  writer->freeBits -= bits;
  // A full byte is emitted at once, so freeBits is never 0 between calls; a partly filled byte
  // waits in pending for later bits.
  if (writer->freeBits == 0) {
    StreamPutc(writer->stream, writer->pending);
    writer->pending = 0;
    writer->freeBits = 8;
  }
}

// Every number and reference of a saved file passes here: the digits are
// made by hand rather than through the formatted-output machinery.
char* IntegerToText(int32_t value, char* buffer) {
  char digits[10];
  uint32_t count = 0;
  // Unsigned negation gives INT32_MIN its magnitude 2147483648, which int32 cannot hold.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  char* out = buffer;
  if (value < 0) *out++ = '-';
  while (count > 0) *out++ = digits[--count];
  *out = '\0';
  return buffer;
}

// Left-pads with '0' to width. A value with more digits than width keeps only its leading width
// digits: 12345 at width 3 gives "123".
char* IntegerToPaddedText(EngineContext* context, uint32_t value, uint32_t width) {
  auto* text = static_cast<char*>(EngineAlloc(context, size_t{width} + 1));
  char digits[12];
  const int length = std::snprintf(digits, sizeof digits, "%u", value);
  const uint32_t pad = width > static_cast<uint32_t>(length) ? width - length : 0;
  std::memset(text, '0', pad);
  std::memcpy(text + pad, digits, width - pad);
  text[width] = '\0';
  return text;
}

// The first pass sizes the result exactly and the second fills it; "A B" becomes "A#20B".
char* NameEscapeBytes(EngineContext* context, const char* text, uint32_t length) {
  uint32_t escapedLength = 0;
  for (uint32_t i = 0; i < length; ++i) {
    escapedLength += NameByteNeedsEscape(static_cast<uint8_t>(text[i])) ? 3 : 1;
  }
  auto* out = static_cast<char*>(EngineAlloc(context, size_t{escapedLength} + 1));
  char* p = out;
  for (uint32_t i = 0; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (NameByteNeedsEscape(byte)) {
      *p++ = '#';
      *p++ = kHexDigits[byte >> 4];
      *p++ = kHexDigits[byte & 15];
    } else {
      *p++ = static_cast<char>(byte);
    }
  }
  *p = '\0';
  return out;
}

char* NameEscape(EngineContext* context, const char* text) {
  return NameEscapeBytes(context, text, static_cast<uint32_t>(std::strlen(text)));
}

// The buffer is sized by LiteralEscapedLength, which must treat every byte the same way as this
// switch. A zero or negative length yields an empty string.
char* LiteralEscape(EngineContext* context, const uint8_t* bytes, int32_t length) {
  auto* out =
      static_cast<char*>(EngineAlloc(context, size_t{LiteralEscapedLength(bytes, length)} + 1));
  char* p = out;
  for (int32_t i = 0; i < length; ++i) {
    switch (bytes[i]) {
      case '(': *p++ = '\\'; *p++ = '('; break;
      case ')': *p++ = '\\'; *p++ = ')'; break;
      case '\\': *p++ = '\\'; *p++ = '\\'; break;
      case '\r': *p++ = '\\'; *p++ = 'r'; break;
      case '\n': *p++ = '\\'; *p++ = 'n'; break;
      // NUL is written as the octal escape \000; bytes above 0x7F pass through raw.
      case 0: std::memcpy(p, "\\000", 4); p += 4; break;
      default: *p++ = static_cast<char>(bytes[i]);
    }
  }
  *p = '\0';
  return out;
}

// Must agree with IntegerToText: -2147483648 counts 11.
uint32_t IntegerTextLength(int32_t value) {
  uint32_t length = value < 0 ? 2 : 1;
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++length;
  }
  return length;
}

uint32_t RealTextLength(double value) {
  char buffer[kRealTextCapacity];
  return static_cast<uint32_t>(FormatReal(value, buffer));
}

uint32_t ExactRealTextLength(double value) {
  char buffer[kRealTextCapacity];
  return static_cast<uint32_t>(FormatExactReal(value, buffer));
}

uint32_t WholeNumberTextLength(double value) {
  char buffer[kRealTextCapacity];
  return static_cast<uint32_t>(FormatWholeNumber(value, buffer));
}

// Same escape rule as NameEscapeBytes, for NUL-terminated text.
uint32_t NameEscapedLength(const char* text) {
  uint32_t length = 0;
  for (; *text; ++text) length += NameByteNeedsEscape(static_cast<uint8_t>(*text)) ? 3 : 1;
  return length;
}

uint32_t AtomEscapedLength(EngineContext* context, Atom atom) {
  return AtomGetNode(context, atom)->escapedLength;
}

// 2 for each backslash-escaped byte, 4 for NUL and 1 otherwise, matching LiteralEscape.
uint32_t LiteralEscapedLength(const uint8_t* bytes, int32_t length) {
  uint32_t total = 0;
  for (int32_t i = 0; i < length; ++i) {
    switch (bytes[i]) {
      case '(': case ')': case '\\': case '\r': case '\n': total += 2; break;
      case 0: total += 4; break;
      default: total += 1;
    }
  }
  return total;
}

// Any value below 256, negatives included, takes 1 byte; 70000 takes 3.
uint32_t ValueByteWidth(int32_t value) {
  if (value < 256) return 1;
  if (value < 65536) return 2;
  if (value < 16777216) return 3;
  return 4;
}

// 0 and negatives take 0 bits; 255 takes 8 and 256 takes 9.
uint32_t ValueBitWidth(int32_t value) {
  uint32_t bits = 0;
  for (; value > 0; value >>= 1) ++bits;
  return bits;
}

namespace {
// Windows-1252 for 0x80-0x9F; the five unassigned bytes map to themselves.
constexpr uint16_t kWinAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
}  // namespace

// Only 0x80-0x9F differ from Latin-1.
uint16_t WinAnsiToUnicode(uint8_t byte) {
  return byte >= 0x80 && byte <= 0x9F ? kWinAnsiHigh[byte - 0x80] : byte;
}

// Code units 0x80-0x9F map only when the table holds them: U+0081 gives 0x81, but U+0085 gives 0
// because slot 0x85 holds U+2026.
uint8_t UnicodeToWinAnsi(uint16_t codeUnit) {
  if (codeUnit < 0x80 || (codeUnit >= 0xA0 && codeUnit <= 0xFF)) {
    return static_cast<uint8_t>(codeUnit);
  }
  for (uint8_t i = 0; i < 32; ++i) {
    if (kWinAnsiHigh[i] == codeUnit) return static_cast<uint8_t>(0x80 + i);
  }
  return 0;
}

// U+0000 is checked first because UnicodeToWinAnsi returns 0 for it as well as for units it cannot
// map.
int NeedsUnicode(uint16_t codeUnit) {
  return codeUnit == 0 ? 0 : (UnicodeToWinAnsi(codeUnit) == 0 ? 1 : 0);
}

uint8_t GetSystemCharset() { return 0; }

// Charset 1 is replaced by GetSystemCharset's 0, which, like any unlisted id, gives 1252.
uint32_t CharsetToCodePage(uint8_t charset) {
  if (charset == 1) charset = GetSystemCharset();
  switch (charset) {
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 77: return 10000;
    default: return 1252;
  }
}

// Row-vector composition, applying m1 first and then m2. The products are formed in double and
// narrowed to float once per entry.
Matrix MatrixMultiply(const Matrix& m1, const Matrix& m2) {
  const double a1 = m1.a, b1 = m1.b, c1 = m1.c, d1 = m1.d, e1 = m1.e, f1 = m1.f;
  const double a2 = m2.a, b2 = m2.b, c2 = m2.c, d2 = m2.d, e2 = m2.e, f2 = m2.f;
  return Matrix{static_cast<float>(a1 * a2 + b1 * c2), static_cast<float>(a1 * b2 + b1 * d2),
                static_cast<float>(c1 * a2 + d1 * c2), static_cast<float>(c1 * b2 + d1 * d2),
                static_cast<float>(e1 * a2 + f1 * c2 + e2),
                static_cast<float>(e1 * b2 + f1 * d2 + f2)};
}

Matrix MatrixSet(double a, double b, double c, double d, double e, double f) {
  return Matrix{static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
                static_cast<float>(d), static_cast<float>(e), static_cast<float>(f)};
}

// The edges are kept as given and not reordered.
Rect RectSet(double left, double bottom, double right, double top) {
  return Rect{left, bottom, right, top};
}

void SwapBytes32(uint32_t& value) { value = __builtin_bswap32(value); }
void SwapBytes16(uint16_t& value) { value = __builtin_bswap16(value); }

// Empty or oversized patterns give -1; otherwise the result is the offset of the first match,
// found with memmem.
int32_t FindBytes(const uint8_t* buffer, const uint8_t* pattern, uint32_t bufferLength,
                  uint32_t patternLength) {
  if (patternLength == 0 || patternLength > bufferLength) return -1;
  const void* found = memmem(buffer, bufferLength, pattern, patternLength);
  return found ? static_cast<int32_t>(static_cast<const uint8_t*>(found) - buffer) : -1;
}

// Trims only spaces and tabs, in place; memmove is needed because the text shifts onto itself.
char* TrimBlanks(char* text) {
  char* start = text;
  while (*start == ' ' || *start == '\t') ++start;
  size_t length = std::strlen(start);
  while (length > 0 && (start[length - 1] == ' ' || start[length - 1] == '\t')) --length;
  std::memmove(text, start, length);
  text[length] = '\0';
  return text;
}

}  // namespace tavex
