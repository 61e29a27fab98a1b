// Installed fonts by face name, found through fontconfig: the platform's
// stand-in for enumerating and selecting a GDI font.
#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cstring>

#include "engine/content/fonts/document_fonts.h"
#include "engine/content/fonts/font_list_detail.h"

namespace tavex {
namespace {

// GDI keeps at most 31 characters of a face name.
constexpr size_t kMaxFaceName = 31;

// Destroys the held pattern on every return path, including the early returns in MatchFont.
struct PatternGuard {
  FcPattern* pattern;
  ~PatternGuard() {
    if (pattern) FcPatternDestroy(pattern);
  }
};

// Whether fontconfig lists the family exactly, in TrueType format.
bool IsInstalledTrueType(const char* family) {
  // FcFontList reports only fonts that match the pattern exactly, with no substitution. A family
  // counts as installed only if fontconfig lists it in TrueType format.
  PatternGuard pattern{FcPatternCreate()};
  FcObjectSet* properties = FcObjectSetBuild(FC_FAMILY, nullptr);
  if (!pattern.pattern || !properties) {
    if (properties) FcObjectSetDestroy(properties);
    return false;
  }
  FcPatternAddString(pattern.pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddString(pattern.pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
  FcFontSet* found = FcFontList(nullptr, pattern.pattern, properties);
  FcObjectSetDestroy(properties);
  const bool listed = found && found->nfont > 0;
  if (found) FcFontSetDestroy(found);
  return listed;
}

// The file and face fontconfig picks for the family, weight and slant; the
// path is copied into path. False when fontconfig has no TrueType answer.
bool MatchFont(const char* family, uint8_t bold, uint8_t italic, char* path, size_t size,
               uint32_t& face) {
  PatternGuard pattern{FcPatternCreate()};
  if (!pattern.pattern) return false;
  FcPatternAddString(pattern.pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern.pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddString(pattern.pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
  // Both substitution steps fill in the defaults FcFontMatch needs. Without them matching would
  // use an incomplete pattern.
  FcConfigSubstitute(nullptr, pattern.pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern.pattern);
  FcResult result = FcResultNoMatch;
  PatternGuard match{FcFontMatch(nullptr, pattern.pattern, &result)};
  if (!match.pattern || result != FcResultMatch) return false;
  FcChar8* file = nullptr;
  FcChar8* format = nullptr;
  int index = 0;
  // FcFontMatch returns the closest font, which can be another family or format, so the match is
  // rejected unless its format is TrueType.
  if (FcPatternGetString(match.pattern, FC_FILE, 0, &file) != FcResultMatch ||
      FcPatternGetString(match.pattern, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
      std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0) {
    return false;
  }
  // A match without FC_INDEX keeps the face at 0.
  FcPatternGetInteger(match.pattern, FC_INDEX, 0, &index);
  const size_t length = std::strlen(reinterpret_cast<const char*>(file));
  // The path needs room for its terminating NUL: with size 4096, a 4096-character path is refused.
  if (length >= size) return false;
  std::memcpy(path, file, length + 1);
  face = static_cast<uint32_t>(index);
  return true;
}

}  // namespace

const char* SubstituteFontName(const char* faceName) {
  char upper[64];
  size_t i = 0;
  // At most 63 characters are upper-cased. A longer name leaves faceName[i] nonzero, skips both
  // comparisons and becomes "Arial".
  for (; faceName[i] && i + 1 < sizeof upper; ++i) {
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(faceName[i])));
  }
  upper[i] = 0;
  if (faceName[i] == 0) {
    if (std::strcmp(upper, "COURIER") == 0) return "Courier New";
    if (std::strcmp(upper, "TIMES ROMAN") == 0) return "Times New Roman";
  }
  return "Arial";
}

bool InstalledFontLocate(const char* faceName, uint8_t bold, uint8_t italic, char* path,
                         size_t size, uint32_t& faceIndex) {
  char family[kMaxFaceName + 1];
  // The family is cut to 31 characters and always terminated, even when faceName is longer.
  std::strncpy(family, faceName, kMaxFaceName);
  family[kMaxFaceName] = 0;
  const char* chosen = IsInstalledTrueType(family) ? family : SubstituteFontName(family);
  return MatchFont(chosen, bold, italic, path, size, faceIndex);
}

uint32_t DocAddInstalledFont(EngineDocument* document, const char* faceName, uint8_t bold,
                             uint8_t italic) {
  EngineContext* context = document->context;
  // The cache is keyed by the full requested name plus bold and italic, so the same name with
  // another weight or slant is located and added separately.
  const Atom requested = AtomFromString(context, faceName);
  if (document->installedFonts) {
    for (uint32_t i = 0; i < document->installedFonts->count; ++i) {
      const auto* entry = static_cast<const InstalledFontEntry*>(document->installedFonts->items[i]);
      if (entry->faceName == requested && entry->bold == bold && entry->italic == italic) {
        return entry->fontIndex;
      }
    }
  } else {
    // The cache is created before the lookup, so it exists even when the lookup then raises.
    document->installedFonts = PointerVectorNew(context, 2);
  }
  char path[4096];
  FontHandle handle{path, 0};
  // When fontconfig gives no TrueType file for the name or its substitute, kCannotReceiveFontData
  // is raised.
  if (!InstalledFontLocate(faceName, bold, italic, path, sizeof path, handle.faceIndex)) {
    RaiseError(context, err::kCannotReceiveFontData);
  }
  const uint32_t index = DocAddFontFromDC(document, &handle);
  auto* entry = static_cast<InstalledFontEntry*>(EngineAlloc(context, sizeof(InstalledFontEntry)));
  *entry = {requested, bold, italic, index};
  // If the cache append fails, the entry is freed.
  EngineTry(
      context, [&] { PointerVectorAppend(document->installedFonts, entry); },
      [&] { EngineFree(context, entry); });
  return index;
}

}  // namespace tavex
