// Type 1 programs: PFB segments, part lengths, names and metrics, against
// the AFM files Debian ships beside the fonts and t1utils.
#include "engine/content/fonts/type1/type1.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/content/fonts/type1/freetype_memory.h"
#include "engine/core/base/owned.h"
#include "font_test_support.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

const std::string kNimbusSansPfb = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";

class Type1Test : public test::EngineTest {
 protected:
  Type1Program* Load(const std::string& bytes) {
    Owned<EngineStream> stream{
        StreamOpenBuffer(context, bytes.data(), static_cast<uint32_t>(bytes.size()))};
    return Type1ProgramLoad(context, stream.get());
  }
  // The Nimbus Sans program rewritten through t1disasm, sed and t1asm.
  std::string Edited(const std::string& sedScript) {
    const std::string path = scratch.File("edited.t1");
    int status = 0;
    test::RunCommand("t1disasm " + test::kNimbusSansT1 + " | sed -e '" + sedScript + "' | t1asm -b > " +
                         path,
                     &status);
    EXPECT_EQ(status, 0);
    return test::ReadFileBytes(path);
  }
  test::ScratchDir scratch;
};

struct Lengths {
  uint32_t length1, length2, length3;
  bool operator==(const Lengths&) const = default;
};

Lengths PfbSegmentLengths(const std::string& pfb) {
  Lengths lengths{0, 0, 0};
  for (size_t at = 0; at + 6 <= pfb.size() && pfb[at + 1] != 3;) {
    const uint32_t length = uint8_t(pfb[at + 2]) | uint8_t(pfb[at + 3]) << 8 |
                            uint8_t(pfb[at + 4]) << 16 | uint32_t(uint8_t(pfb[at + 5])) << 24;
    (pfb[at + 1] == 2 ? lengths.length2 : lengths.length2 ? lengths.length3 : lengths.length1) += length;
    at += 6 + length;
  }
  return lengths;
}

TEST_F(Type1Test, PfbSegmentsAndProgramTextGiveTheSameParts) {
  const std::string pfb = test::ReadFileBytes(kNimbusSansPfb);
  const Lengths expected = PfbSegmentLengths(pfb);
  EXPECT_EQ(expected.length3, 532u);  // 512 zeros in 8 lines, "cleartomark"

  Type1Program* fromPfb = Load(pfb);
  EXPECT_EQ((Lengths{fromPfb->length1, fromPfb->length2, fromPfb->length3}), expected);
  EXPECT_EQ(fromPfb->size, expected.length1 + expected.length2 + expected.length3);
  // The stripped program is a Type 1 font t1utils reads.
  const std::string stripped = scratch.File("stripped.t1");
  test::WriteFileBytes(stripped, std::string(reinterpret_cast<char*>(fromPfb->data), fromPfb->size));
  EXPECT_NE(test::RunCommand("t1disasm " + stripped).find("/FontName /NimbusSans-Regular"),
            std::string::npos);

  Type1Program* fromText = Load(test::ReadFileBytes(test::kNimbusSansT1));
  EXPECT_EQ((Lengths{fromText->length1, fromText->length2, fromText->length3}), expected);
  Type1ProgramFree(fromPfb);
  Type1ProgramFree(fromText);
}

TEST_F(Type1Test, PartLengthsOfProgramText) {
  const std::string zeros = [] {
    std::string lines;
    for (int i = 0; i < 8; ++i) lines += std::string(64, '0') + "\n";
    return lines;
  }();
  const std::string binary(400, '\x9c');
  struct Case {
    const char* what;
    std::string text;
    Lengths lengths;
  };
  const std::string head = "%!PS-AdobeFont-1.0: X\n/FontName /X def\ncurrentfile eexec\n";
  const uint32_t headSize = static_cast<uint32_t>(head.size());
  const Case cases[] = {
      {"standard trailer", head + binary + zeros + "cleartomark\n", {headSize, 400, 532}},
      {"no cleartomark", head + binary, {headSize, 400, 0}},
      // "eexec" beyond three quarters of a small program: the search goes
      // on from there, not back.
      {"eexec late", head + "xx", {headSize, 2, 0}},
      {"no eexec", "%!PS\n/FontName /X def\n", {0, 22, 0}},
  };
  for (const Case& c : cases) {
    Type1Program* program = Load(c.text);
    EXPECT_EQ((Lengths{program->length1, program->length2, program->length3}), c.lengths) << c.what;
    Type1ProgramFree(program);
  }
}

TEST_F(Type1Test, MalformedPfbRaisesCannotReceiveFontData) {
  const std::string pfb = test::ReadFileBytes(kNimbusSansPfb);
  const std::string cases[] = {pfb.substr(0, 3), pfb.substr(0, 500), pfb.substr(0, pfb.size() - 2),
                               std::string("\x80\x07\0\0\0\0", 6)};
  for (const std::string& bytes : cases) {
    EXPECT_EQ(test::RaisedBy(context, [&] { Type1ProgramFree(Load(bytes)); }),
              err::kCannotReceiveFontData);
  }
}

TEST_F(Type1Test, NameIsThePostScriptFontName) {
  struct Case {
    std::string bytes;
    const char* name;
  };
  const Case cases[] = {{test::ReadFileBytes(kNimbusSansPfb), "NimbusSans-Regular"},
                        {Edited("/^\\/FullName/d"), "NimbusSans-Regular"},
                        {Edited("s/^\\/FontName \\/NimbusSans-Regular/\\/FontName \\/Edited-Sans/"),
                         "Edited-Sans"}};
  for (const Case& c : cases) {
    Type1Program* program = Load(c.bytes);
    char* name = Type1ReadFontName(program);
    EXPECT_STREQ(name, c.name);
    EngineFree(context, name);
    Type1ProgramFree(program);
  }
}

TEST_F(Type1Test, OpenTypeWithCffOutlinesIsRefusedAsSuch) {
  Type1Program* program = Load(test::ReadFileBytes(test::kNimbusSansOtf));
  EXPECT_EQ(test::RaisedBy(context, [&] { EngineFree(context, Type1ReadFontName(program)); }),
            err::kOpenTypeCffFont);
  Type1ProgramFree(program);
}

TEST_F(Type1Test, DigestTellsProgramsApartWhateverTheirPackaging) {
  auto digest = [&](const std::string& bytes) {
    Type1Program* program = Load(bytes);
    const uint64_t value = Type1ProgramDigest(program);
    Type1ProgramFree(program);
    return value;
  };
  const uint64_t pfb = digest(test::ReadFileBytes(kNimbusSansPfb));
  // The same font as binary program text (other random eexec bytes and line
  // ends) and as hexadecimal program text.
  EXPECT_EQ(digest(test::ReadFileBytes(test::kNimbusSansT1)), pfb);
  EXPECT_EQ(digest(test::RunCommand("t1ascii " + kNimbusSansPfb)), pfb);
  // A changed advance of one glyph, the names kept.
  EXPECT_NE(digest(Edited("/^\\/A {/,/hsbw/s/17 667 hsbw/17 700 hsbw/")), pfb);
}

// The AFM's widths by code (its C numbers are the font's built-in encoding)
// and its FontBBox.
void ReadAfm(const std::string& path, int16_t widths[256], int16_t box[4]) {
  std::ifstream afm(path);
  std::string line;
  while (std::getline(afm, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "FontBBox") {
      for (int i = 0; i < 4; ++i) words >> box[i];
    } else if (key == "C") {
      int code;
      std::string separator, wx;
      int width;
      words >> code >> separator >> wx >> width;
      if (code >= 0 && code < 256) widths[code] = static_cast<int16_t>(width);
    }
  }
}

TEST_F(Type1Test, MetricsMatchTheAfmInTheBuiltInEncoding) {
  int16_t widths[256] = {};
  int16_t box[4] = {};
  ReadAfm(test::kNimbusSansAfm, widths, box);
  for (const std::string& path : {kNimbusSansPfb, test::kNimbusSansT1}) {
    Type1Program* program = Load(test::ReadFileBytes(path));
    FontMetrics metrics{};
    Type1ReadMetrics(program, &metrics);
    for (int code = 0; code < 256; ++code) EXPECT_EQ(metrics.widths[code], widths[code]) << code;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(metrics.fontBox[i], box[i]) << i;
    EXPECT_EQ(metrics.flags, 32u);
    EXPECT_EQ(metrics.stemWidth, 50u);
    EXPECT_EQ(metrics.capHeight, uint32_t(box[3] - box[1]));
    EXPECT_EQ(metrics.italicAngle, 0);
    Type1ProgramFree(program);
  }
}

TEST_F(Type1Test, EncodedWidthsByGlyphNameOrNotdef) {
  const char* names[256] = {};
  names['A'] = "A";
  names['a'] = "a";
  names[0xe9] = "eacute";
  names[0x80] = "Euro";
  names[0x81] = "no-such-glyph";
  for (int code = 'B'; code <= 'Z'; ++code) names[code] = nullptr;
  Type1Program* program = Load(test::ReadFileBytes(kNimbusSansPfb));
  int16_t widths[256] = {};
  ASSERT_TRUE(Type1ReadEncodedWidths(program, names, widths));
  EXPECT_EQ(widths['A'], 667);
  EXPECT_EQ(widths['a'], 556);
  EXPECT_EQ(widths[0xe9], 556);
  EXPECT_EQ(widths[0x80], 556);
  // An undefined code and a glyph the program lacks draw .notdef, which
  // Nimbus Sans gives an advance of 278.
  EXPECT_EQ(widths[0x81], 278);
  EXPECT_EQ(widths[0], 278);
  Type1ProgramFree(program);

  // A symbol font has no Latin letters: its widths stay as they were.
  program = Load(test::ReadFileBytes("/usr/share/fonts/X11/Type1/StandardSymbolsPS.pfb"));
  int16_t untouched[256] = {7};
  EXPECT_FALSE(Type1ReadEncodedWidths(program, names, untouched));
  EXPECT_EQ(untouched[0], 7);
  EXPECT_EQ(untouched['A'], 0);
  Type1ProgramFree(program);
}

TEST_F(Type1Test, MetricsScaleByTheFontMatrix) {
  // Twice the units per em: every width in 1/1000 em halves.
  Type1Program* program = Load(Edited("s/^\\/FontMatrix .* readonly def/\\/FontMatrix [0.0005 0 0 0.0005 0 0] readonly def/"));
  FontMetrics metrics{};
  Type1ReadMetrics(program, &metrics);
  EXPECT_EQ(metrics.widths['A'], 333);
  EXPECT_EQ(metrics.widths[' '], 139);
  Type1ProgramFree(program);
}

TEST_F(Type1Test, OtherFontsRaiseCannotReceiveFontData) {
  const std::string cases[] = {test::ReadFileBytes(test::kDejaVuSans), "%!PS-AdobeFont-1.0\nnothing\n"};
  for (const std::string& bytes : cases) {
    Type1Program* program = Load(bytes);
    FontMetrics metrics{};
    EXPECT_EQ(test::RaisedBy(context, [&] { Type1ReadMetrics(program, &metrics); }),
              err::kCannotReceiveFontData);
    EXPECT_EQ(test::RaisedBy(context, [&] { EngineFree(context, Type1ReadFontName(program)); }),
              err::kCannotReceiveFontData);
    Type1ProgramFree(program);
  }
}

// Counts the allocations of one run and refuses the nth. FreeType ignores
// some failures (a module it cannot add), so a run that succeeds does not
// end the sweep.
struct RefusingAllocator {
  static inline uint64_t count = 0;
  static inline uint64_t refuse = 0;
  static inline int64_t live = 0;
  static void* Allocate(size_t size) {
    if (++count == refuse) return nullptr;
    ++live;
    return std::malloc(size);
  }
  static void* Reallocate(void* pointer, size_t size) {
    if (++count == refuse) return nullptr;
    return std::realloc(pointer, size);
  }
  static void Free(void* pointer) {
    --live;
    std::free(pointer);
  }
};

// The sweep covers the program, the library with its modules and the
// start of the face: FreeType 2.12 itself crashes on some refusals deep
// inside the Type 1 face loader (the 948th allocation for this font).
constexpr uint64_t kSweptAllocations = 300;

TEST(Type1AllocationTest, FreeTypeOnAFailingAllocatorReleasesEverything) {
  const std::string bytes = test::ReadFileBytes(kNimbusSansPfb);
  for (uint64_t failAt = 1; failAt <= kSweptAllocations; ++failAt) {
    RefusingAllocator::refuse = 0;
    RefusingAllocator::live = 0;
    EngineContext* context = CreateEngineContextEx(
        RefusingAllocator::Allocate, RefusingAllocator::Reallocate, RefusingAllocator::Free,
        nullptr, nullptr);
    // Frames are made up front: a refused frame is not what this looks at.
    for (int i = 0; i < 64; ++i) PushTryFrame(context);
    for (int i = 0; i < 64; ++i) PopTryFrame(context);
    RefusingAllocator::count = 0;
    RefusingAllocator::refuse = failAt;
    const ErrorCode code = test::RaisedBy(context, [&] {
      Owned<EngineStream> stream{
          StreamOpenBuffer(context, bytes.data(), static_cast<uint32_t>(bytes.size()))};
      Type1Program* program = Type1ProgramLoad(context, stream.get());
      struct ProgramGuard {
        Type1Program* program;
        ~ProgramGuard() { Type1ProgramFree(program); }
      } guard{program};
      FontMetrics metrics{};
      Type1ReadMetrics(program, &metrics);
    });
    ASSERT_TRUE(code == 0 || code == err::kNotEnoughMemory || code == err::kCannotReceiveFontData)
        << failAt;
    const bool refusedNone = RefusingAllocator::count < failAt;
    RefusingAllocator::refuse = 0;
    DestroyEngineContext(context);
    ASSERT_EQ(RefusingAllocator::live, 0) << "allocation " << failAt;
    if (refusedNone) {
      EXPECT_EQ(code, 0u);
    }
  }
}

}  // namespace
}  // namespace tavex
