/*
 * Builds string objects from WinAnsi text: TextStringFromWinAnsi converts the text and reports the
 * converted length, and CosNewString makes the object from those bytes.
 */
#include "engine/core/objects/cos_text.h"

#include <cstring>

#include "engine/core/base/owned.h"
#include "engine/core/base/text_string.h"
#include "engine/core/document/document.h"

namespace tavex {

CosObject* CosNewTextString(EngineDocument* document, uint8_t indirect, const char* text,
                            uint32_t length) {
  EngineContext* context = document->context;
  uint32_t stringLength = 0;
  Owned<uint8_t> bytes(context, TextStringFromWinAnsi(context, text, length, stringLength));
  // The reported length is used, since UTF-16BE bytes can include zeros.
  return CosNewString(document, indirect, bytes.get(), stringLength);
}

CosObject* CosNewTextString(EngineDocument* document, uint8_t indirect, const char* text) {
  return CosNewTextString(document, indirect, text, static_cast<uint32_t>(std::strlen(text)));
}

}  // namespace tavex
