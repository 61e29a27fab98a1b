// The name and metrics of a Type 1 program, read through FreeType on the
// engine's allocator.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/content/fonts/type1/freetype_memory.h"
#include "engine/content/fonts/type1/type1.h"

#include FT_TYPE1_TABLES_H

namespace tavex {
namespace {

constexpr uint32_t kType1StemWidth = 50;

// FreeType's library and face 0 of the program; both closed when the
// session ends, on every path (a member, so also when the constructor
// raises).
struct FreeTypeHandles {
  FreeTypeLibrary library{nullptr, nullptr};
  FT_Face face = nullptr;
  ~FreeTypeHandles() {
    if (face) FT_Done_Face(face);
    FreeTypeClose(&library);
  }
};

class FreeTypeFace {
 public:
  explicit FreeTypeFace(const Type1Program* program) : context_(program->context) {
    if (FreeTypeOpen(context_, &handles_.library) != 0) {
      RaiseError(context_, err::kNotEnoughMemory);
    }
    if (FT_New_Memory_Face(handles_.library.library, program->data,
                           static_cast<FT_Long>(program->size), 0, &handles_.face) != 0) {
      handles_.face = nullptr;
      Fail();
    }
    face_ = handles_.face;
    // TrueType and OpenType are sfnt fonts, not Type 1 programs; CFF
    // outlines in an OpenType font are refused by their own message.
    if (FT_IS_SFNT(face_)) {
      if (program->size >= 4 && std::memcmp(program->data, "OTTO", 4) == 0) {
        RaiseError(context_, err::kOpenTypeCffFont);
      }
      Fail();
    }
    if (FT_Get_PS_Font_Info(face_, &info_) != 0) Fail();
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  [[noreturn]] void Fail() { RaiseError(context_, err::kCannotReceiveFontData); }
  FT_Face face() const { return face_; }
  const PS_FontInfoRec& info() const { return info_; }

 private:
  EngineContext* context_;
  FreeTypeHandles handles_;
  FT_Face face_ = nullptr;
  PS_FontInfoRec info_{};
};

// The charmap of the font's own Encoding (FreeType also offers a Unicode
// one, which is not what the codes of an embedded Type 1 font mean).
void SelectBuiltInEncoding(FT_Face face) {
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    const FT_Encoding encoding = face->charmaps[i]->encoding;
    if (encoding == FT_ENCODING_ADOBE_CUSTOM || encoding == FT_ENCODING_ADOBE_STANDARD ||
        encoding == FT_ENCODING_ADOBE_EXPERT || encoding == FT_ENCODING_ADOBE_LATIN_1) {
      FT_Set_Charmap(face, face->charmaps[i]);
      return;
    }
  }
}

// Font units to 1/1000 em: the font matrix sets units_per_EM (1000 for
// the usual 0.001 matrix). A malformed program's values are held to what
// the metrics can store.
int16_t Thousandths(FT_Face face, FT_Long value) {
  const double scale = face->units_per_EM ? 1000.0 / face->units_per_EM : 1.0;
  return static_cast<int16_t>(std::clamp(value * scale, double{INT16_MIN}, double{INT16_MAX}));
}

int16_t GlyphAdvance(FreeTypeFace& session, FT_UInt glyph) {
  if (FT_Load_Glyph(session.face(), glyph, FT_LOAD_NO_SCALE) != 0) session.Fail();
  return Thousandths(session.face(), session.face()->glyph->advance.x);
}

}  // namespace

char* Type1ReadFontName(const Type1Program* program) {
  EngineContext* context = program->context;
  FreeTypeFace session(program);
  const char* name = FT_Get_Postscript_Name(session.face());
  if (!name || !*name) session.Fail();
  const size_t length = std::strlen(name);
  auto* copy = static_cast<char*>(EngineAlloc(context, length + 1));
  std::memcpy(copy, name, length + 1);
  return copy;
}

void Type1ReadMetrics(const Type1Program* program, FontMetrics* metrics) {
  FreeTypeFace session(program);
  FT_Face face = session.face();
  // Unscaled values are in glyph space.
  auto scaled = [face](FT_Long value) { return Thousandths(face, value); };
  metrics->flags = kFontFlagsNonsymbolic;
  metrics->ascent = scaled(face->ascender);
  metrics->descent = scaled(face->descender);
  metrics->underlinePosition = scaled(face->underline_position);
  metrics->underlineThickness = scaled(face->underline_thickness);
  metrics->fontBox[0] = scaled(face->bbox.xMin);
  metrics->fontBox[1] = scaled(face->bbox.yMin);
  metrics->fontBox[2] = scaled(face->bbox.xMax);
  metrics->fontBox[3] = scaled(face->bbox.yMax);
  metrics->stemWidth = kType1StemWidth;
  metrics->capHeight = static_cast<uint32_t>(metrics->fontBox[3] - metrics->fontBox[1]);
  metrics->italicAngle = static_cast<int16_t>(session.info().italic_angle);

  SelectBuiltInEncoding(face);
  FT_UInt glyph = 0;
  FT_ULong code = FT_Get_First_Char(face, &glyph);
  while (glyph != 0 && code <= 255) {
    metrics->widths[code] = GlyphAdvance(session, glyph);
    code = FT_Get_Next_Char(face, code, &glyph);
  }
}

bool Type1ReadEncodedWidths(const Type1Program* program, const char* const names[256],
                            int16_t widths[256]) {
  FreeTypeFace session(program);
  FT_Face face = session.face();
  for (const auto& [first, last] : {std::pair{'A', 'Z'}, std::pair{'a', 'z'}}) {
    for (int code = first; code <= last; ++code) {
      if (names[code] && FT_Get_Name_Index(face, names[code]) == 0) return false;
    }
  }
  // FreeType keeps .notdef at glyph 0, which is also what the lookup gives
  // for a program without one.
  const int16_t notdef = GlyphAdvance(session, FT_Get_Name_Index(face, ".notdef"));
  for (int code = 0; code < 256; ++code) {
    const FT_UInt glyph = names[code] ? FT_Get_Name_Index(face, names[code]) : 0;
    widths[code] = glyph ? GlyphAdvance(session, glyph) : notdef;
  }
  return true;
}

}  // namespace tavex
