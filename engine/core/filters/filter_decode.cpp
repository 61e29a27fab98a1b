// One decoding step chosen by the filter's name.
#include "engine/core/filters/filter_detail.h"

namespace tavex {

void FilterDecode(EngineContext* context, Atom name, const FilterParams& params,
                  EngineStream* source, EngineStream* destination) {
  FilterDecodeWithLimit(context, name, params, source, destination, kFilterOutputLimit);
}

void FilterDecodeWithLimit(EngineContext* context, Atom name, const FilterParams& params,
                           EngineStream* source, EngineStream* destination, uint32_t outputLimit) {
  const auto is = [&](WellKnownName longName, WellKnownName shortName) {
    return name == WellKnownAtom(context, longName) || name == WellKnownAtom(context, shortName);
  };
  // Decryption happened when the object was loaded.
  if (name == WellKnownAtom(context, kNameCrypt)) {
    StreamCopy(source, destination);
  } else if (is(kNameFlateDecode, kNameFl)) {
    FlateDecodeBounded(source, destination, params, outputLimit);
  } else if (is(kNameLZWDecode, kNameLZW)) {
    LzwDecodeBounded(source, destination, params, outputLimit);
  } else if (is(kNameASCII85Decode, kNameA85)) {
    Ascii85DecodeBounded(source, destination, outputLimit);
  } else if (is(kNameASCIIHexDecode, kNameAHx)) {
    AsciiHexDecodeBounded(source, destination, outputLimit);
  } else {
    RaiseError(context, err::kUnsupportedFilterDecode);
  }
}

}  // namespace tavex
