// ASCIIHexDecode and ASCII85Decode. Both read the whole source from its start
// and leave its position where it was.
#include "engine/core/filters/filter_detail.h"

namespace tavex {
namespace {

// White space as the C library's isspace classifies it in the "C" locale.
bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Skips white space and returns the first other byte, or a negative value once the source is used
// up, which callers take as the end of the data.
int NextNonSpace(EngineStream* source) {
  int c;
  do {
    c = StreamGetc(source);
  } while (IsSpace(c));
  return c;
}

// Takes a hex digit of either case and gives 0..15. Any other byte between the digits raises the
// AsciiHex error.
int HexValue(EngineContext* context, int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  RaiseError(context, err::kAsciiHex);
}

void DecodeHex(EngineStream* source, FilterOutput* output) {
  EngineContext* context = source->context;
  for (;;) {
    const int high = NextNonSpace(source);
    // The end of the source or '>' in place of a first digit ends the data with nothing more
    // written. For example "41 42>" writes 0x41 and 0x42, then stops here.
    if (high < 0 || high == '>') return;
    const int low = NextNonSpace(source);
    // A lone last digit stands for its pair with 0.
    const bool last = low < 0 || low == '>';
    // For "7>" the high digit 7 is paired with 0, so the byte written is 0x70.
    const uint8_t byte =
        static_cast<uint8_t>(HexValue(context, high) << 4 | (last ? 0 : HexValue(context, low)));
    FilterOutputWrite(output, &byte, 1);
    if (last) return;
  }
}

constexpr uint64_t kMaxGroupValue = 0xFFFFFFFFu;

void Decode85(EngineStream* source, FilterOutput* output) {
  EngineContext* context = source->context;
  for (;;) {
    int c = NextNonSpace(source);
    // '~' starts the end marker, and the byte after it is never read.
    if (c < 0 || c == '~') return;
    // 'z' counts only at the start of a group. Inside a group it lies above 'u' and is refused by
    // the range check.
    if (c == 'z') {
      const uint8_t zeros[4] = {0, 0, 0, 0};
      FilterOutputWrite(output, zeros, 4);
      continue;
    }
    uint64_t value = 0;
    int count = 0;
    bool ended = false;
    for (;;) {
      if (c < '!' || c > 'u') RaiseError(context, err::kAscii85);
      // Digits run from '!' for 0 to 'u' for 84. Five of them reach 85^5 - 1, which is more than
      // 32 bits can hold, hence the check against kMaxGroupValue.
      value = value * 85 + static_cast<uint64_t>(c - '!');
      if (++count == 5) break;
      c = NextNonSpace(source);
      if (c < 0 || c == '~') {
        ended = true;
        break;
      }
    }
    // A short group counts as padded with "u", the highest digit.
    for (int i = count; i < 5; ++i) value = value * 85 + 84;
    if (value > kMaxGroupValue) RaiseError(context, err::kAscii85);
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    // A full group gives 4 bytes, and a short group of n digits gives n - 1 bytes. A lone final
    // digit writes nothing, though its padded value is still checked.
    FilterOutputWrite(output, bytes, count == 5 ? 4 : static_cast<uint32_t>(count - 1));
    if (ended) return;
  }
}

template <class Decode>
void DecodeFromStart(EngineStream* source, FilterOutput* output, Decode decode) {
  // Decoding always begins at offset 0, whatever the current position, and the position is put
  // back afterwards.
  const uint32_t saved = StreamTell(source);
  StreamSeek(source, 0);
  decode(source, output);
  StreamSeek(source, saved);
}

}  // namespace

void AsciiHexDecodeBounded(EngineStream* source, EngineStream* destination, uint32_t outputLimit) {
  // The count starts at 0, and a write that would pass outputLimit raises kAsciiHex.
  FilterOutput output{destination, 0, outputLimit, err::kAsciiHex};
  DecodeFromStart(source, &output, DecodeHex);
}

void Ascii85DecodeBounded(EngineStream* source, EngineStream* destination, uint32_t outputLimit) {
  FilterOutput output{destination, 0, outputLimit, err::kAscii85};
  DecodeFromStart(source, &output, Decode85);
}

void FilterAsciiHexDecode(EngineStream* source, EngineStream* destination) {
  AsciiHexDecodeBounded(source, destination, kFilterOutputLimit);
}

void FilterAscii85Decode(EngineStream* source, EngineStream* destination) {
  Ascii85DecodeBounded(source, destination, kFilterOutputLimit);
}

}  // namespace tavex
