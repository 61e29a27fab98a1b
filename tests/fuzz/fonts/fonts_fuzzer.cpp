// Reads arbitrary bytes as a TrueType font (every face a collection header
// names, up to four) and as a Type 1 program; a font that loads is measured
// and subset in both forms. The contract: no memory error, no hang, nothing
// worse than an engine error code.
#include <cstddef>
#include <cstdint>

#include "engine/content/fonts/truetype/truetype.h"
#include "engine/content/fonts/type1/type1.h"

namespace {

using namespace tavex;

const auto kAbsorb = [](ErrorCode) { return 0; };

void ExerciseTrueType(EngineContext* context, EngineStream* stream, uint32_t face) {
  EngineRecover(
      context,
      [&] {
        TrueTypeFont* font = TrueTypeFontLoadStream(context, stream, face);
        struct FontGuard {
          EngineContext* context;
          TrueTypeFont* font;
          ~FontGuard() { TrueTypeFontFree(context, font); }
        } guard{context, font};
        FontMetrics metrics{};
        TrueTypeFillMetrics(&metrics, font);
        EngineFree(context, TrueTypeGetName(context, 6, font, nullptr));
        const uint16_t codes[] = {32, 'A', 0xC4, 0x20AC, 0x4E2D};
        for (uint32_t i = 0; i < font->charCount; i += 7) font->chars[i].used = 1;
        TrueTypeUseGlyph(font, static_cast<uint16_t>(font->glyphCount - 1));
        StreamClose(TrueTypeBuildSubset(context, font, codes, 5));
        StreamClose(TrueTypeBuildSubset(context, font, codes, 1));
        StreamClose(TrueTypeBuildCidSubset(context, font));
        return 0;
      },
      kAbsorb);
}

void ExerciseType1(EngineContext* context, EngineStream* stream) {
  EngineRecover(
      context,
      [&] {
        Type1Program* program = Type1ProgramLoad(context, stream);
        struct ProgramGuard {
          Type1Program* program;
          ~ProgramGuard() { Type1ProgramFree(program); }
        } guard{program};
        Type1ProgramDigest(program);
        EngineFree(context, Type1ReadFontName(program));
        FontMetrics metrics{};
        Type1ReadMetrics(program, &metrics);
        const char* names[256] = {};
        names['A'] = "A";
        names['a'] = "a";
        names[0x80] = "Euro";
        Type1ReadEncodedWidths(program, names, metrics.widths);
        return 0;
      },
      kAbsorb);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  EngineContext* context = CreateEngineContext();
  EngineStream* stream = StreamOpenBuffer(context, data, static_cast<uint32_t>(size));
  for (uint32_t face = 0; face < 4; ++face) ExerciseTrueType(context, stream, face);
  ExerciseType1(context, stream);
  StreamClose(stream);
  DestroyEngineContext(context);
  return 0;
}
