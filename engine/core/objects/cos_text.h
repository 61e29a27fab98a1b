// String objects that hold the engine's WinAnsi text as PDF text strings.
#pragma once

#include <cstdint>

#include "engine/core/objects/cos.h"

namespace tavex {

// A string object of WinAnsi text, written as a text string:
// PDFDocEncoding when every character has a byte there, else UTF-16BE with
// its byte-order mark.
CosObject* CosNewTextString(EngineDocument* document, uint8_t indirect, const char* text,
                            uint32_t length);
// The same for NUL-terminated text.
CosObject* CosNewTextString(EngineDocument* document, uint8_t indirect, const char* text);

}  // namespace tavex
