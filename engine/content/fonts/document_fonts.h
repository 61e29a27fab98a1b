// The document's font list: the standard 14 fonts, TrueType fonts (from a
// file, a stream, a platform font handle or an installed face name) and
// Type 1 programs; their PDF dictionaries, the characters text has used,
// and the subset programs embedded at save. A font is addressed by its
// index in the list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/content/fonts/font_metrics.h"
#include "engine/content/fonts/truetype/truetype.h"
#include "engine/core/document/document.h"

namespace tavex {

enum FontKind : uint32_t {
  kFontStandard = 0,
  kFontTrueType = 1,
  kFontType1 = 2,
};

enum StandardFont : uint32_t {
  kHelvetica = 0,
  kHelveticaBold = 1,
  kHelveticaOblique = 2,
  kHelveticaBoldOblique = 3,
  kTimesRoman = 4,
  kTimesBold = 5,
  kTimesItalic = 6,
  kTimesBoldItalic = 7,
  kCourier = 8,
  kCourierBold = 9,
  kCourierOblique = 10,
  kCourierBoldOblique = 11,
  kSymbol = 12,
  kZapfDingbats = 13,
};

enum FontEncoding : uint32_t {
  kPdfDocEncoding = 0,
  kWinAnsiEncoding = 1,
  kMacRomanEncoding = 2,
  kStandardEncoding = 3,
};

// The simple TrueType font of 8-bit (WinAnsi) text; created by its first
// use.
struct AnsiFontPart {
  uint8_t firstCode;
  uint8_t lastCode;
  uint8_t used[256];
  uint8_t pending;  // embedding needed at the next save
  CosObject* fontDict;
  CosObject* descriptor;
  CosObject* fontFile;
};

// The Type0 / Identity-H font of glyph text; created by its first use.
struct UnicodeFontPart {
  CosObject* toUnicode;
  CosObject* type0;
  CosObject* cidFont;
  CosObject* descriptor;
  CosObject* fontFile;
  uint8_t pending;
};

struct TrueTypeFontData {
  Atom name;  // PostScript name: BaseFont and FontName
  AnsiFontPart* ansi;
  UnicodeFontPart* unicode;
  TrueTypeFont* font;
};

struct Type1FontData {
  Atom name;        // the program's FontName: BaseFont and FontName
  uint64_t digest;  // Type1ProgramDigest: programs of one name can differ
  CosObject* fontDict;
  CosObject* descriptor;
  CosObject* fontFile;
};

struct FontRecord {
  EngineContext* context;
  FontKind kind;
  StandardFont standard;           // kind standard
  TrueTypeFontData* trueType;      // kind TrueType
  Type1FontData* type1;            // kind Type 1
  FontEncoding encoding;           // standard fonts only
  CosObject* fontDict;             // standard fonts only
  FontMetrics metrics;
};

struct InstalledFontEntry {
  Atom faceName;
  uint8_t bold;
  uint8_t italic;
  uint32_t fontIndex;
};

// A font index not below the list's count raises 7; a missing list counts
// as empty.
FontRecord* DocGetFont(EngineDocument* document, int32_t index);
uint32_t DocFontCount(const EngineDocument* document);

// font 0-13 and encoding 0-3, else 7. Reuses a record of the same font
// (for 0-11 with the same encoding).
uint32_t DocAddStandardFont(EngineDocument* document, uint32_t font, uint32_t encoding);
uint32_t DocAddTrueTypeFontFile(EngineDocument* document, const char* path);
uint32_t DocAddTrueTypeFontStream(EngineDocument* document, EngineStream* stream);
// The font behind a platform handle (file and face).
uint32_t DocAddFontFromDC(EngineDocument* document, const FontHandle* handle);
// An installed TrueType face by family name (fontconfig), cached per
// document; a name that is not an installed TrueType family takes its
// substitute.
uint32_t DocAddInstalledFont(EngineDocument* document, const char* faceName, uint8_t bold,
                             uint8_t italic);
// The file (copied into path, size bytes) and face of the font
// DocAddInstalledFont takes for the name; false when fontconfig has none.
bool InstalledFontLocate(const char* faceName, uint8_t bold, uint8_t italic, char* path,
                         size_t size, uint32_t& faceIndex);
uint32_t DocAddType1Font(EngineDocument* document, EngineStream* stream);
uint32_t DocAddType1FontFile(EngineDocument* document, const char* path);

// "Arial" for HELVETICA and any unknown name, "Courier New" for COURIER,
// "Times New Roman" for TIMES ROMAN (compared upper-cased).
const char* SubstituteFontName(const char* faceName);

// Marks the codes of NUL-terminated 8-bit text used in a TrueType record's
// 8-bit part; other kinds are ignored.
void FontMarkUsedChars(FontRecord* record, const uint8_t* text);
// Marks one code used in the 8-bit part.
void FontMarkUsedCode(FontRecord* record, uint8_t code);
void FontEnsureAnsiDicts(EngineDocument* document, FontRecord* record);
void FontEnsureUnicodeDicts(EngineDocument* document, FontRecord* record);

// At save: embeds every pending TrueType part.
void DocEmbedFonts(EngineDocument* document);

void FontFreeTrueTypeData(EngineContext* context, FontRecord* record);
// Frees the font list and the installed-font cache; never raises.
void DocFontsFree(EngineDocument* document);

}  // namespace tavex
