// Fonts the font tests read (Debian's font packages and the fixtures made
// from them), and fontTools as their oracle.
#pragma once

#include <string>

#include "engine/content/fonts/truetype/truetype.h"
#include "support/engine_fixture.h"
#include "support/page_render.h"

namespace tavex::test {

inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuExtraLight =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf";
inline const std::string kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const std::string kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const std::string kNimbusSansOtf =
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
inline const std::string kNimbusSansT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
inline const std::string kNimbusSansAfm =
    "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm";
inline const std::string kBareFont = std::string(VANTREL_SOURCE_DIR) + "/tests/fixtures/fonts/bare.ttf";
inline const std::string kFontPair = std::string(VANTREL_SOURCE_DIR) + "/tests/fixtures/fonts/pair.ttc";

// Runs the fontTools oracle (tests/content/fonts/font_oracle.py) with the
// arguments; its output without the final line end.
std::string FontOracle(const std::string& arguments);

// Parses a font held in bytes; raises like the loader.
TrueTypeFont* LoadFontBytes(EngineContext* context, const std::string& bytes, uint32_t face = 0);

// The bytes of a memory stream, from its start.
std::string StreamBytes(EngineStream* stream);

}  // namespace tavex::test
