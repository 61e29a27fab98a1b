// PDFDocEncoding and the conversions between text strings and WinAnsi text.
#include "engine/core/base/text_string.h"

#include <cstring>

#include "engine/core/base/writers.h"

namespace tavex {
namespace {

// PDFDocEncoding 0x18-0x1F: spacing accents.
constexpr uint16_t kPdfDocAccents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9,
                                        0x02DD, 0x02DB, 0x02DA, 0x02DC};
// PDFDocEncoding 0x80-0x9E (0x9F is undefined): typographic marks and the
// letters Latin-1 lacks.
constexpr uint16_t kPdfDocHigh[31] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E,
};
// The euro sign's byte. UnicodeToPdfDoc's Latin-1 range starts at 0xA1, so U+00A0 itself gets no
// byte.
constexpr uint8_t kPdfDocEuro = 0xA0;
// Undefined in PDFDocEncoding up to PDF 1.7; readers differ on it since.
constexpr uint8_t kPdfDocSoftHyphen = 0xAD;

// Marks a UTF-16BE text string; it is tested by TextStringIsUtf16 and written by
// TextStringFromWinAnsi.
constexpr uint8_t kByteOrderMark[2] = {0xFE, 0xFF};
// Stands in for a code unit that has no WinAnsi byte in TextStringToWinAnsi.
constexpr char kMissingCharacter = '?';

// Calls unit(u) for each character of a text string, in order.
template <class Unit>
void ForEachUnit(const uint8_t* bytes, uint32_t length, Unit&& unit) {
  // The two mark bytes are skipped and units are read high byte first. A trailing odd byte is
  // dropped: with length 5, only bytes 2-3 form a unit. A surrogate pair arrives as two separate
  // units.
  if (TextStringIsUtf16(bytes, length)) {
    for (uint32_t i = 2; i + 1 < length; i += 2) {
      unit(static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]));
    }
    return;
  }
  // Each byte maps on its own, so the unit count equals length.
  for (uint32_t i = 0; i < length; ++i) unit(PdfDocToUnicode(bytes[i]));
}

// The code point of the UTF-8 sequence at text[at], moving at past it;
// false for a malformed, overlong or surrogate sequence. Characters past
// the Basic Multilingual Plane are refused too: no 8-bit encoding here has
// them.
bool NextBmpCharacter(const uint8_t* text, uint32_t length, uint32_t& at, uint16_t& unit) {
  const uint8_t lead = text[at];
  uint32_t trailing = 0;
  uint32_t lowest = 0;
  // An ASCII byte is its own code point.
  if (lead < 0x80) {
    unit = lead;
    ++at;
    return true;
  }
  // 0xC0 and 0xC1 would only start overlong two-byte forms, and 0xF0 and above start four-byte
  // forms, so both fall to the refusal below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    lowest = 0x800;
  } else {
    return false;
  }
  // The lead needs trailing bytes after it. At 4 of 6 with 2 trailing, only 2 bytes remain, which
  // includes the lead, so the sequence is refused.
  if (length - at <= trailing) return false;
  // A two-byte lead contributes 5 bits (0x1F) and a three-byte lead 4 bits (0x0F). E2 82 AC builds
  // 0x2, then 0x82, then 0x20AC.
  uint32_t code = lead & (0x3F >> trailing);
  for (uint32_t n = 1; n <= trailing; ++n) {
    const uint8_t next = text[at + n];
    if ((next & 0xC0) != 0x80) return false;
    code = code << 6 | (next & 0x3F);
  }
  // lowest catches three-byte overlongs such as E0 80 80, which decodes to 0; the second test
  // catches ED A0 80 through ED BF BF.
  if (code < lowest || (code >= 0xD800 && code <= 0xDFFF)) return false;
  unit = static_cast<uint16_t>(code);
  // at moves only on success.
  at += trailing + 1;
  return true;
}

}  // namespace

// Each character yields one output byte from at least one input byte, which is why out needs only
// length bytes.
bool Utf8ToPdfDoc(const char* text, uint32_t length, uint8_t* out, uint32_t& outLength) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  outLength = 0;
  for (uint32_t at = 0; at < length;) {
    uint16_t unit = 0;
    if (!NextBmpCharacter(bytes, length, at, unit)) return false;
    const uint8_t byte = UnicodeToPdfDoc(unit);
    // A 0 byte means no mapping. U+0000 is refused this way too, because UnicodeToPdfDoc(0) is 0.
    if (byte == 0) return false;
    out[outLength++] = byte;
  }
  return true;
}

// Undefined bytes such as 0x9F and 0xAD fall through and stand for the code unit of the same
// value.
uint16_t PdfDocToUnicode(uint8_t byte) {
  if (byte >= 0x18 && byte <= 0x1F) return kPdfDocAccents[byte - 0x18];
  if (byte >= 0x80 && byte <= 0x9E) return kPdfDocHigh[byte - 0x80];
  if (byte == kPdfDocEuro) return 0x20AC;
  return byte;
}

uint8_t UnicodeToPdfDoc(uint16_t codeUnit) {
  if (codeUnit == '\t' || codeUnit == '\n' || codeUnit == '\r') return static_cast<uint8_t>(codeUnit);
  if (codeUnit >= 0x20 && codeUnit <= 0x7E) return static_cast<uint8_t>(codeUnit);
  // 0xA0 is kept out by the range start and the soft hyphen by the explicit test; each then has to
  // match a table entry or get no byte.
  if (codeUnit >= 0xA1 && codeUnit <= 0xFF && codeUnit != kPdfDocSoftHyphen) {
    return static_cast<uint8_t>(codeUnit);
  }
  if (codeUnit == 0x20AC) return kPdfDocEuro;
  // Reverse lookup of the two tables that PdfDocToUnicode indexes.
  for (uint8_t i = 0; i < 8; ++i) {
    if (kPdfDocAccents[i] == codeUnit) return static_cast<uint8_t>(0x18 + i);
  }
  for (uint8_t i = 0; i < 31; ++i) {
    if (kPdfDocHigh[i] == codeUnit) return static_cast<uint8_t>(0x80 + i);
  }
  return 0;
}

bool TextStringIsUtf16(const uint8_t* bytes, uint32_t length) {
  return length >= 2 && bytes[0] == kByteOrderMark[0] && bytes[1] == kByteOrderMark[1];
}

// Two passes: the first checks that every byte has a PDFDocEncoding form, and a single byte
// without one switches the whole string to UTF-16. A 3-byte text containing 0x01 (or a NUL)
// becomes 2 + 6 = 8 bytes.
uint8_t* TextStringFromWinAnsi(EngineContext* context, const char* text, uint32_t length,
                               uint32_t& stringLength) {
  bool everyByteMaps = true;
  for (uint32_t i = 0; i < length && everyByteMaps; ++i) {
    everyByteMaps = UnicodeToPdfDoc(WinAnsiToUnicode(static_cast<uint8_t>(text[i]))) != 0;
  }
  stringLength = everyByteMaps ? length : 2 + 2 * length;
  // The extra byte holds the NUL written at the end.
  auto* out = static_cast<uint8_t*>(EngineAlloc(context, size_t{stringLength} + 1));
  if (everyByteMaps) {
    for (uint32_t i = 0; i < length; ++i) {
      out[i] = UnicodeToPdfDoc(WinAnsiToUnicode(static_cast<uint8_t>(text[i])));
    }
  } else {
    std::memcpy(out, kByteOrderMark, 2);
    for (uint32_t i = 0; i < length; ++i) {
      const uint16_t unit = WinAnsiToUnicode(static_cast<uint8_t>(text[i]));
      // High byte first, as the FE FF mark declares.
      out[2 + 2 * i] = static_cast<uint8_t>(unit >> 8);
      out[3 + 2 * i] = static_cast<uint8_t>(unit & 0xFF);
    }
  }
  out[stringLength] = 0;
  return out;
}

// The first walk counts units so the allocation is exact; the second fills it, so textLength is
// the unit count.
char* TextStringToWinAnsi(EngineContext* context, const uint8_t* bytes, uint32_t length,
                          uint32_t& textLength) {
  textLength = 0;
  ForEachUnit(bytes, length, [&](uint16_t) { ++textLength; });
  auto* out = static_cast<char*>(EngineAlloc(context, size_t{textLength} + 1));
  char* at = out;
  ForEachUnit(bytes, length, [&](uint16_t unit) {
    const uint8_t byte = UnicodeToWinAnsi(unit);
    *at++ = byte != 0 || unit == 0 ? static_cast<char>(byte) : kMissingCharacter;
  });
  *at = '\0';
  return out;
}

// Compares code units, so a PDFDocEncoding 0xA0 string equals WinAnsi "\x80", since both are the
// euro sign. at keeps counting after a mismatch, and the final test requires that the unit count
// equals textLength.
bool TextStringEqualsWinAnsi(const uint8_t* bytes, uint32_t length, const char* text,
                             uint32_t textLength) {
  uint32_t at = 0;
  bool same = true;
  ForEachUnit(bytes, length, [&](uint16_t unit) {
    same = same && at < textLength && WinAnsiToUnicode(static_cast<uint8_t>(text[at])) == unit;
    ++at;
  });
  return same && at == textLength;
}

}  // namespace tavex
