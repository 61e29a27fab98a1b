// The TrueType reader and subsetter against fontTools, on Debian's DejaVu
// and Liberation fonts and fixtures made from them.
#include "engine/content/fonts/truetype/truetype.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/owned.h"
#include "font_test_support.h"
#include "support/counting_allocator.h"

namespace tavex {
namespace {

using test::FontOracle;

// A font file and which face of it to parse; the face only matters for the collection, where faces
// 0 and 1 of pair.ttc are different fonts.
struct FontCase {
  std::string path;
  uint32_t face;
};

// Each test gets the base fixture's context for parsing and freeing, plus a scratch folder where
// built subsets are written so the fontTools oracle can open them by path.
class TrueTypeTest : public test::EngineTest {
 protected:
  // The whole file is read into memory and parsed from a buffer stream; the caller owns the result
  // and must pass it to TrueTypeFontFree.
  TrueTypeFont* Load(const FontCase& font) {
    return test::LoadFontBytes(context, test::ReadFileBytes(font.path), font.face);
  }
  // Writes a built subset to the scratch folder and frees the stream.
  std::string Keep(EngineStream* stream, const std::string& name) {
    const std::string path = scratch.File(name);
    test::WriteFileBytes(path, test::StreamBytes(stream));
    // The stream is closed only after its bytes have been copied out and written, since
    // StreamBytes reads straight from the stream's buffer.
    StreamClose(stream);
    return path;
  }
  test::ScratchDir scratch;
};

// The offset of a table in a plain font's bytes.
uint32_t TableOffset(const std::string& bytes, const char* tag) {
  // Font fields are big-endian, so the first byte is the high one.
  const auto u16 = [&](size_t at) { return (uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]); };
  const auto u32 = [&](size_t at) { return (uint32_t(u16(at)) << 16) | u16(at + 2); };
  // The offset table holds the table count at byte 4, and directory entries start at byte 12, 16
  // bytes each: tag, checksum, offset, length, so the offset sits 8 bytes into an entry. A missing
  // tag gives 0. A collection starts with its own header, so this only reads plain fonts.
  for (int i = 0; i < u16(4); ++i) {
    if (bytes.compare(12 + 16 * i, 4, tag) == 0) return u32(12 + 16 * i + 8);
  }
  return 0;
}

// Writes big-endian: 0x7FFF becomes the bytes 0x7F then 0xFF.
void PutU16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value >> 8);
  bytes[at + 1] = static_cast<char>(value);
}

// Both faces of the pair are listed, so reading a face other than the first is checked against the
// oracle as well.
const std::vector<FontCase> kFonts = {
    {test::kDejaVuSans, 0},      {test::kDejaVuExtraLight, 0}, {test::kDejaVuMono, 0},
    {test::kBareFont, 0},        {test::kFontPair, 0},         {test::kFontPair, 1},
};

// The "path face" pair that every oracle command takes first.
std::string FaceArguments(const FontCase& font) {
  return font.path + " " + std::to_string(font.face);
}

TEST_F(TrueTypeTest, ReadsWhatFontToolsReads) {
  for (const FontCase& font : kFonts) {
    TrueTypeFont* parsed = Load(font);
    // Built in the same line layout as the oracle's "facts" output, so one string comparison
    // covers all four header values.
    const std::string facts =
        "glyphs " + std::to_string(parsed->glyphCount) + "\nupem " +
        std::to_string(parsed->unitsPerEm) + "\nloca " + std::to_string(parsed->indexToLocFormat) +
        "\nhmetrics " + std::to_string(parsed->numberOfHMetrics);
    FontMetrics metrics{};
    TrueTypeFillMetrics(&metrics, parsed);
    std::string widths;
    // Codes 1 to 255 are joined by single spaces; code 0 is not compared.
    for (int code = 1; code < 256; ++code) {
      widths += (code > 1 ? " " : "") + std::to_string(metrics.widths[code]);
    }
    EXPECT_EQ(facts + "\n" + widths, FontOracle("facts " + FaceArguments(font))) << font.path;
    TrueTypeFontFree(context, parsed);
  }
}

TEST_F(TrueTypeTest, WidthsFollowWinAnsiCodes) {
  TrueTypeFont* font = Load({test::kDejaVuSans, 0});
  FontMetrics metrics{};
  TrueTypeFillMetrics(&metrics, font);
  // The euro, en dash and trade mark live at 128, 150 and 153 in WinAnsi.
  EXPECT_EQ(metrics.widths[128], TrueTypeLookupChar(font, 0x20AC)->width);
  EXPECT_EQ(metrics.widths[150], TrueTypeLookupChar(font, 0x2013)->width);
  EXPECT_EQ(metrics.widths[153], TrueTypeLookupChar(font, 0x2122)->width);
  EXPECT_EQ(metrics.widths[65], 684);  // 1401 units at 2048 per em
  EXPECT_EQ(metrics.flags, 32u);
  // U+E000 opens the Private Use Area; DejaVu Sans maps nothing there, so the lookup has no entry.
  EXPECT_EQ(TrueTypeLookupChar(font, 0xE000), nullptr);
  // Going from character to glyph and back must land on the same code.
  EXPECT_EQ(TrueTypeLookupGlyph(font, TrueTypeLookupChar(font, 'A')->glyph)->code, 'A');
  TrueTypeFontFree(context, font);
}

TEST_F(TrueTypeTest, NamesComeFromTheWindowsRecords) {
  struct Case {
    FontCase font;
    uint16_t id;
    const char* name;
  };
  // The last case asks for an id the font has no record for, which must come back as an empty name
  // of length 0.
  const Case cases[] = {{{test::kDejaVuSans, 0}, 6, "DejaVuSans"},
                        {{test::kFontPair, 1}, 6, "LiberationSans"},
                        {{test::kLiberationSans, 0}, 1, "Liberation Sans"},
                        {{test::kDejaVuSans, 0}, 999, ""}};
  for (const Case& c : cases) {
    TrueTypeFont* font = Load(c.font);
    uint32_t length = 0;
    char* name = TrueTypeGetName(context, c.id, font, &length);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(length, std::strlen(c.name));
    EngineFree(context, name);

    const std::string bytes = test::ReadFileBytes(c.font.path);
    Owned<EngineStream> stream{
        StreamOpenBuffer(context, bytes.data(), static_cast<uint32_t>(bytes.size()))};
    // The same name must come out of the parsed font and out of the raw table read from a stream;
    // here length is reused to receive the size of the table.
    uint8_t* table = TrueTypeReadNameTable(context, stream.get(), &length, c.font.face);
    name = TrueTypeGetNameFromTable(context, c.id, table, length, nullptr);
    EXPECT_STREQ(name, c.name);
    EngineFree(context, name);
    EngineFree(context, table);
    TrueTypeFontFree(context, font);
  }
}

TEST_F(TrueTypeTest, MalformedFontsRaiseInvalidFontFormat) {
  const std::string bare = test::ReadFileBytes(test::kBareFont);
  // These offsets are plain-font offsets: bare.ttf is a single font, so TableOffset applies.
  const uint32_t head = TableOffset(bare, "head");
  const uint32_t hhea = TableOffset(bare, "hhea");
  const uint32_t loca = TableOffset(bare, "loca");
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t face;
  };
  auto with = [&](uint32_t at, uint16_t value) {
    std::string bytes = bare;
    PutU16(bytes, at, value);
    return bytes;
  };
  std::string tableBeyondEnd = bare;
  // Byte 20 is the high half of the first entry's 4-byte offset, so writing 0x7FFF there moves
  // that table to at least 0x7FFF0000, far past the end of the file.
  PutU16(tableBeyondEnd, 12 + 8, 0x7FFF);  // first directory entry's offset
  // head+18 is unitsPerEm, head+50 is indexToLocFormat and hhea+34 is numberOfHMetrics. loca is
  // stepped 2 bytes per entry (the short format), and a short entry holds half the offset, so
  // 0xFFFF points 131070 bytes into glyf.
  std::vector<Case> cases = {
      {"empty", "", 0},
      {"unitsPerEm 0", with(head + 18, 0), 0},
      {"unitsPerEm 20000", with(head + 18, 20000), 0},
      {"indexToLocFormat 2", with(head + 50, 2), 0},
      {"numberOfHMetrics 0", with(hhea + 34, 0), 0},
      {"numberOfHMetrics above numGlyphs", with(hhea + 34, 0x7FFF), 0},
      {"loca decreasing", with(loca + 2 * 40, 0), 0},
      {"loca beyond glyf", with(loca + 2 * 126, 0xFFFF), 0},
      {"table beyond the file", tableBeyondEnd, 0},
      {"second face of a plain font", bare, 1},
      {"third face of a pair", test::ReadFileBytes(test::kFontPair), 2},
  };
  for (const Case& c : cases) {
    // The loaded font is freed inside the lambda, so a load that wrongly succeeds still releases
    // what it built.
    EXPECT_EQ(test::RaisedBy(context, [&] { TrueTypeFontFree(context, test::LoadFontBytes(context, c.bytes, c.face)); }),
              err::kInvalidFontFormat)
        << c.what;
  }
  // Every truncation of a font is refused, never read past its end.
  for (size_t length = 0; length < bare.size(); length += 37) {
    EXPECT_EQ(test::RaisedBy(context, [&] {
                TrueTypeFontFree(context, test::LoadFontBytes(context, bare.substr(0, length)));
              }),
              err::kInvalidFontFormat)
        << length;
  }
}

// The bare font with each cmap encoding record's platform and encoding
// replaced.
std::string WithCmapRecords(const std::string& bare, uint16_t platform, uint16_t encoding) {
  const uint32_t cmap = TableOffset(bare, "cmap");
  std::string bytes = bare;
  // The cmap header has its record count at byte 2; the encoding records follow from byte 4, 8
  // bytes each, with the platform first and the encoding second.
  for (int i = 0; i < (uint8_t(bare[cmap + 2]) << 8 | uint8_t(bare[cmap + 3])); ++i) {
    PutU16(bytes, cmap + 4 + 8 * i, platform);
    PutU16(bytes, cmap + 6 + 8 * i, encoding);
  }
  return bytes;
}

TEST_F(TrueTypeTest, FontsOutsideWhatIsReadAreRefusedWithTheirOwnMessage) {
  const std::string bare = test::ReadFileBytes(test::kBareFont);
  struct Case {
    const char* what;
    std::string bytes;
    ErrorCode code;
    const char* message;
  };
  // Platform 7 is not a defined platform, and platform 3 with encoding 0 is the Windows symbol
  // encoding, so neither gives the reader a Unicode map.
  const Case cases[] = {
      {"CFF outlines", test::ReadFileBytes(test::kNimbusSansOtf), err::kOpenTypeCffFont,
       "Cos Object Level ( OpenType Font With CFF Outlines Is Not Supported )"},
      {"no Unicode cmap", WithCmapRecords(bare, 7, 1), err::kNoUnicodeCmap,
       "Cos Object Level ( TrueType Font Without Unicode Character Map Is Not Supported )"},
      {"symbol cmap only", WithCmapRecords(bare, 3, 0), err::kNoUnicodeCmap,
       "Cos Object Level ( TrueType Font Without Unicode Character Map Is Not Supported )"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::RaisedBy(context, [&] { TrueTypeFontFree(context, test::LoadFontBytes(context, c.bytes)); }),
              c.code)
        << c.what;
    char text[128];
    FormatErrorText(c.code, text);
    EXPECT_STREQ(text, c.message) << c.what;
  }
  // A Unicode-platform cmap maps the same codes as the Windows one.
  TrueTypeFont* font = test::LoadFontBytes(context, WithCmapRecords(bare, 0, 3));
  // The first font had its records changed to platform 0, encoding 3 (Unicode BMP). The check
  // compares its mapped codes and glyphs one by one with the unchanged Windows-platform font.
  TrueTypeFont* windows = test::LoadFontBytes(context, bare);
  ASSERT_EQ(font->charCount, windows->charCount);
  for (uint32_t i = 0; i < font->charCount; ++i) {
    EXPECT_EQ(font->chars[i].code, windows->chars[i].code);
    EXPECT_EQ(font->chars[i].glyph, windows->chars[i].glyph);
  }
  TrueTypeFontFree(context, font);
  TrueTypeFontFree(context, windows);
}

// Each UTF-16 unit becomes one value, and every test string here stays inside the BMP.
std::vector<uint16_t> Utf16(const std::u16string& text) { return {text.begin(), text.end()}; }

// Each value gets a leading space, so the result can be appended straight after the other oracle
// arguments.
std::string Numbers(const std::vector<uint16_t>& values) {
  std::string out;
  for (uint16_t value : values) out += " " + std::to_string(value);
  return out;
}

TEST_F(TrueTypeTest, EightBitSubsetKeepsEachCodesGlyphAndAdvance) {
  // Composites (the umlauts), the euro and dashes, a space.
  const std::vector<uint16_t> codes = Utf16(u"Hello, W\u00f6rld! \u20ac \u2013 \u00c4\u00e9");
  for (const FontCase& font : kFonts) {
    TrueTypeFont* parsed = Load(font);
    const std::string path =
        Keep(TrueTypeBuildSubset(context, parsed, codes.data(), uint32_t(codes.size())), "s.ttf");
    // "ok", then the directory: tables in tag order on 4-byte boundaries;
    // cvt, fpgm and prep only when the source has them.
    const std::string report = FontOracle("codes " + FaceArguments(font) + " " + path + Numbers(codes));
    ASSERT_EQ(report.substr(0, 3), "ok\n") << font.path << report;
    const std::string tables = report.substr(3);
    std::string tags;
    size_t start = 0;
    // Each line is "tag offset". The last line may have no line end; then find gives npos, substr
    // takes the rest of the text, and start jumps to the end.
    while (start < tables.size()) {
      const size_t end = tables.find('\n', start);
      const std::string line = tables.substr(start, end - start);
      tags += line.substr(0, line.find(' ')) + " ";
      EXPECT_EQ(std::stoul(line.substr(line.find(' ') + 1)) % 4, 0u) << line;
      start = end == std::string::npos ? tables.size() : end + 1;
    }
    // Only fpgm presence is consulted; a source with fpgm is expected to have cvt and prep too.
    EXPECT_EQ(tags, parsed->fpgm.present
                        ? "cmap cvt fpgm glyf head hhea hmtx loca maxp name post prep "
                        : "cmap glyf head hhea hmtx loca maxp name post ")
        << font.path;
    TrueTypeFontFree(context, parsed);
  }
}

TEST_F(TrueTypeTest, SubsetOfASpaceAloneCarriesAVisibleGlyph) {
  TrueTypeFont* font = Load({test::kDejaVuSans, 0});
  const uint16_t space = 32;
  const std::string path = Keep(TrueTypeBuildSubset(context, font, &space, 1), "space.ttf");
  // Glyphs 0-2, the space, and the first glyph whose character has a
  // WinAnsi code above 32.
  EXPECT_NE(FontOracle("facts " + path + " 0").find("glyphs 5\n"), std::string::npos);
  // The oracle compares the subset against the source face for code 32 alone.
  EXPECT_EQ(FontOracle("codes " + test::kDejaVuSans + " 0 " + path + " 32").substr(0, 3), "ok\n");
  TrueTypeFontFree(context, font);
}

TEST_F(TrueTypeTest, CidSubsetKeepsGlyphNumbers) {
  for (const FontCase& font : {FontCase{test::kDejaVuSans, 0}, FontCase{test::kDejaVuExtraLight, 0}}) {
    TrueTypeFont* parsed = Load(font);
    std::vector<uint16_t> glyphs;
    for (char16_t code : std::u16string(u"A\u00c4\u20ac")) {
      TrueTypeCharEntry* entry = TrueTypeLookupChar(parsed, code);
      // TrueTypeBuildCidSubset takes only the font, so the glyphs it keeps come from the used
      // marks and TrueTypeUseGlyph calls made on the font beforehand.
      entry->used = 1;
      glyphs.push_back(entry->glyph);
    }
    // Glyph 1234 has no character among those looked up, so it is added by glyph number alone.
    TrueTypeUseGlyph(parsed, 1234);
    glyphs.push_back(1234);
    const std::string path = Keep(TrueTypeBuildCidSubset(context, parsed), "cid.ttf");
    EXPECT_EQ(FontOracle("gids " + FaceArguments(font) + " " + path + Numbers(glyphs)), "ok")
        << font.path;
    TrueTypeFontFree(context, parsed);
  }
}

TEST_F(TrueTypeTest, SavingTwiceGivesTheSameProgram) {
  TrueTypeFont* font = Load({test::kDejaVuSans, 0});
  const std::vector<uint16_t> codes = Utf16(u"Same \u00c4");
  // The mark stays on the font across both passes, so each pass builds from the same state.
  TrueTypeLookupChar(font, 0x00C4)->used = 1;
  std::string first[2];
  for (std::string& bytes : first) {
    EngineStream* subset = TrueTypeBuildSubset(context, font, codes.data(), uint32_t(codes.size()));
    EngineStream* cid = TrueTypeBuildCidSubset(context, font);
    // Both programs are joined, so one comparison covers both builders.
    bytes = test::StreamBytes(subset) + test::StreamBytes(cid);
    StreamClose(subset);
    StreamClose(cid);
  }
  EXPECT_EQ(first[0], first[1]);
  TrueTypeFontFree(context, font);
}

TEST_F(TrueTypeTest, CompositeNamingItselfEndsTheWalk) {
  std::string bytes = test::ReadFileBytes(test::kBareFont);
  TrueTypeFont* font = test::LoadFontBytes(context, bytes);
  const uint16_t glyph = TrueTypeLookupChar(font, 0x00C4)->glyph;
  // A composite glyph has a 10-byte header, then a 2-byte flags field, then the first component's
  // glyph index at +12. The pointer difference gives the glyph's offset within glyf, so it is
  // taken before the font is freed.
  const uint32_t at = TableOffset(bytes, "glyf") +
                      uint32_t(font->glyphs[glyph].data - font->glyf.data) + 12;
  TrueTypeFontFree(context, font);
  // The composite's first component now names the composite itself.
  PutU16(bytes, at, glyph);
  font = test::LoadFontBytes(context, bytes);
  const uint16_t code = 0x00C4;
  EngineStream* subset = TrueTypeBuildSubset(context, font, &code, 1);
  // A non-empty subset shows that building the subset came to an end despite the loop.
  EXPECT_GT(StreamGetSize(subset), 0u);
  StreamClose(subset);
  TrueTypeFontFree(context, font);
}

TEST_F(TrueTypeTest, PlatformHandleNamesFileAndFace) {
  const FontHandle handle{test::kFontPair.c_str(), 1};
  TrueTypeFont* font = TrueTypeFontLoadDC(context, &handle);
  char* name = TrueTypeGetName(context, 6, font, nullptr);
  EXPECT_STREQ(name, "LiberationSans");
  EngineFree(context, name);
  TrueTypeFontFree(context, font);
  const FontHandle missing{"/nonexistent/font.ttf", 0};
  // A path that cannot be opened is reported as the same invalid-format error as bad bytes.
  EXPECT_EQ(test::RaisedBy(context, [&] { TrueTypeFontLoadDC(context, &missing); }),
            err::kInvalidFontFormat);
}

// Each pass makes the failAt-th allocation fail, counting from 1. The pass must either succeed or
// raise out-of-memory, and it must leave no live blocks. The loop stops at the first pass that
// succeeds.
TEST(TrueTypeAllocationTest, EveryFailureReleasesWhatWasBuilt) {
  const std::string bytes = test::ReadFileBytes(test::kBareFont);
  const uint16_t codes[] = {'A', 0x00C4, ' '};
  bool succeeded = false;
  uint64_t failAt = 1;
  for (; !succeeded; ++failAt) {
    EngineContext* context = test::CreateCountingContext();
    test::FailAllocation(failAt);
    const ErrorCode code = test::RaisedBy(context, [&] {
      TrueTypeFont* font = test::LoadFontBytes(context, bytes);
      // Ties freeing the font to the lambda's scope, so a build that raises does not leave the
      // font allocated.
      struct FontGuard {
        EngineContext* context;
        TrueTypeFont* font;
        ~FontGuard() { TrueTypeFontFree(context, font); }
      } guard{context, font};
      // A used entry gives the CID builder a glyph to keep.
      font->chars[0].used = 1;
      StreamClose(TrueTypeBuildSubset(context, font, codes, 3));
      StreamClose(TrueTypeBuildCidSubset(context, font));
    });
    ASSERT_TRUE(code == 0 || code == err::kNotEnoughMemory) << failAt;
    succeeded = code == 0;
    // The injected failure is cleared before the context is destroyed, so teardown itself is not
    // failed.
    test::FailAllocation(0);
    DestroyEngineContext(context);
    ASSERT_EQ(test::LiveBlocks(), 0) << "allocation " << failAt;
  }
  // failAt has already been stepped past the successful pass, so a value above 20 means at least
  // 19 failure points were exercised.
  EXPECT_GT(failAt, 20u);
}

}  // namespace
}  // namespace tavex
