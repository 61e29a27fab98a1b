// One decoding step chosen by the filter's name.
#include "engine/core/filters/filter_detail.h"

namespace tavex {
namespace {

enum class Decoder { kCrypt, kFlate, kLzw, kAscii85, kAsciiHex, kNone };

// Each filter is matched by its full name or its abbreviation; Crypt has a single name. Any other
// atom gives kNone.
Decoder DecoderNamed(EngineContext* context, Atom name) {
  const auto is = [&](WellKnownName longName, WellKnownName shortName) {
    return name == WellKnownAtom(context, longName) || name == WellKnownAtom(context, shortName);
  };
  if (name == WellKnownAtom(context, kNameCrypt)) return Decoder::kCrypt;
  if (is(kNameFlateDecode, kNameFl)) return Decoder::kFlate;
  if (is(kNameLZWDecode, kNameLZW)) return Decoder::kLzw;
  if (is(kNameASCII85Decode, kNameA85)) return Decoder::kAscii85;
  if (is(kNameASCIIHexDecode, kNameAHx)) return Decoder::kAsciiHex;
  return Decoder::kNone;
}

}  // namespace

// True for exactly the names FilterDecodeWithLimit accepts, so a caller can ask before decoding
// instead of catching kUnsupportedFilterDecode.
bool FilterIsDecoded(EngineContext* context, Atom name) {
  return DecoderNamed(context, name) != Decoder::kNone;
}

void FilterDecode(EngineContext* context, Atom name, const FilterParams& params,
                  EngineStream* source, EngineStream* destination) {
  FilterDecodeWithLimit(context, name, params, source, destination, kFilterOutputLimit);
}

void FilterDecodeWithLimit(EngineContext* context, Atom name, const FilterParams& params,
                           EngineStream* source, EngineStream* destination, uint32_t outputLimit) {
  switch (DecoderNamed(context, name)) {
    // The bytes are copied unchanged, and outputLimit does not apply to them.
    case Decoder::kCrypt:
      // Decryption happened when the object was loaded.
      StreamCopy(source, destination);
      return;
    case Decoder::kFlate:
      // Flate and LZW get params for their predictor stage, while the two ASCII filters need none.
      FlateDecodeBounded(source, destination, params, outputLimit);
      return;
    case Decoder::kLzw:
      LzwDecodeBounded(source, destination, params, outputLimit);
      return;
    case Decoder::kAscii85:
      Ascii85DecodeBounded(source, destination, outputLimit);
      return;
    case Decoder::kAsciiHex:
      AsciiHexDecodeBounded(source, destination, outputLimit);
      return;
    // kNone leaves the switch and reaches the raise below; every other case has returned before
    // it.
    case Decoder::kNone:
      break;
  }
  RaiseError(context, err::kUnsupportedFilterDecode);
}

}  // namespace tavex
