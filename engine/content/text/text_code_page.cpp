// 8-bit text in a Windows code page, converted to UTF-16 with iconv: the
// platform's stand-in for MultiByteToWideChar.
#include <iconv.h>

#include <cstring>

#include "engine/content/text/text_detail.h"
#include "engine/core/base/writers.h"

namespace tavex::text {
namespace {

const char* IconvName(uint32_t codePage) {
  switch (codePage) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 1361: return "JOHAB";
    case 10000: return "MACINTOSH";
    default: return "CP1252";
  }
}

}  // namespace

uint32_t TextCodePage(const PageCanvas* canvas) {
  uint8_t charset = canvas->characterSet;
  if (charset == 1) charset = GetSystemCharset();
  return charset == 0 ? 0 : CharsetToCodePage(charset);
}

bool ConvertCodePage(EngineContext* context, uint32_t codePage, const char* text,
                     EngineBuffer& units) {
  iconv_t converter = iconv_open("UTF-16LE", IconvName(codePage));
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  size_t inLeft = std::strlen(text);
  // Every byte gives at most one UTF-16 unit... or two for a surrogate pair
  // of a double-byte character, which takes two bytes.
  EngineBuffer out(context);
  for (size_t i = 0; i < 2 * inLeft + 2; ++i) out.Push(0);
  char* in = const_cast<char*>(text);
  char* outBytes = reinterpret_cast<char*>(out.data());
  size_t outLeft = out.size();
  // Bytes the code page does not map end the conversion there.
  iconv(converter, &in, &inLeft, &outBytes, &outLeft);
  iconv_close(converter);
  const size_t produced = (out.size() - outLeft) / 2;
  for (size_t i = 0; i < produced; ++i) {
    const uint16_t unit = static_cast<uint16_t>(out.data()[2 * i] | (out.data()[2 * i + 1] << 8));
    units.Append(&unit, sizeof unit);
  }
  return produced > 0;
}

}  // namespace tavex::text
