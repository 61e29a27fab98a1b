// PDF text strings (field names and values, options, document information)
// and the engine's 8-bit text. The engine takes and hands out text as
// WinAnsi (Windows-1252) bytes; a text string in a file is PDFDocEncoding,
// or UTF-16BE behind the byte-order mark FE FF. Read the other way, the
// upper half of the two 8-bit encodings differs (0x80 is the euro sign in
// one and the bullet in the other), so text crosses between them only
// through these functions.
#pragma once

#include <cstdint>

#include "engine/core/base/context.h"

namespace tavex {

// The code unit of a PDFDocEncoding byte; the bytes the encoding leaves
// undefined stand for the code unit of the same value.
uint16_t PdfDocToUnicode(uint8_t byte);
// The PDFDocEncoding byte of a code unit, 0 when the encoding has none (the
// control characters other than tab, line feed and carriage return have
// none either: readers do not agree on them).
uint8_t UnicodeToPdfDoc(uint16_t codeUnit);

// The PDFDocEncoding form of UTF-8 text (the form in which security
// revisions 2 to 4 keep passwords), written to out, which has room for
// length bytes: the form is never longer than the text. False when the
// text is not well-formed UTF-8 or holds a character the encoding lacks;
// out may then hold part of a form.
bool Utf8ToPdfDoc(const char* text, uint32_t length, uint8_t* out, uint32_t& outLength);

// The text string of WinAnsi text: its PDFDocEncoding bytes when every
// character has one, else FE FF and the UTF-16BE units. Allocated from the
// context (one byte more than stringLength, a NUL), freed with EngineFree.
uint8_t* TextStringFromWinAnsi(EngineContext* context, const char* text, uint32_t length,
                               uint32_t& stringLength);

// The WinAnsi text of a text string; a character Windows-1252 lacks becomes
// '?'. Allocated like the above (NUL-terminated), freed with EngineFree.
char* TextStringToWinAnsi(EngineContext* context, const uint8_t* bytes, uint32_t length,
                          uint32_t& textLength);

// Whether the text string holds exactly the characters of the WinAnsi text,
// whichever way it is encoded.
bool TextStringEqualsWinAnsi(const uint8_t* bytes, uint32_t length, const char* text,
                             uint32_t textLength);

// Whether a text string is UTF-16BE (begins with FE FF).
bool TextStringIsUtf16(const uint8_t* bytes, uint32_t length);

}  // namespace tavex
