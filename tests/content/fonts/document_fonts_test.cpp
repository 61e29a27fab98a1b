// The document's font list: standard fonts, TrueType and Type 1 fonts, and
// the programs embedded at save, checked with pdffonts, pdftotext, qpdf and
// fontTools.
#include "engine/content/fonts/document_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/base/owned.h"
#include "engine/core/document/page_list.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/objects/cos_put.h"
#include "engine/core/save/save.h"
#include "font_test_support.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

// The test at 869 adds this file and test::kNimbusSansT1 and expects one font index for both, so
// the two files must hold the same program.
const std::string kNimbusSansPfb = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";

// Fonts are added to the fixture's document, shown on pages that AddPage builds, and checked
// either in the written dictionaries or in the saved file through the command-line tools.
class DocumentFontsTest : public test::DocumentTest {
 protected:
  // A page whose content shows text in the given font dictionaries, each
  // as /F<i> with the given string operand.
  void AddPage(const std::vector<std::pair<CosObject*, std::string>>& shows) {
    // Each call appends a new page with a fresh Resources and Font dictionary, so the fonts of one
    // call never share a page with those of another.
    const uint32_t index = DocAppendPage(document, 612, 792);
    CosObject* page = DocGetPageDict(document, index);
    CosObject* resources = CosNewDict(document, 0, 1);
    CosDictPutOrFree(page, Name("Resources"), resources);
    CosObject* fontDict = CosNewDict(document, 0, 4);
    CosDictPutOrFree(resources, Name("Font"), fontDict);
    std::string content = "BT\n";
    for (size_t i = 0; i < shows.size(); ++i) {
      const std::string key = "F" + std::to_string(i);
      // Keys are F0, F1, … in the order given; the content names each one with 12 Tf before
      // showing its string.
      CosDictPut(fontDict, Name(key.c_str()), shows[i].first);
      // The Td operands 20 and 700 - 20 * i are written exactly as computed: 700 for the first
      // font, 680 for the second.
      content += "/" + key + " 12 Tf 20 " + std::to_string(700 - 20 * i) + " Td " +
                 shows[i].second + " Tj\n";
    }
    content += "ET\n";
    CosObject* contents = CosNewStream(document, 1, 2);
    StreamWrite(CosStreamGetData(contents), content.data(), uint32_t(content.size()));
    // Length is the unencoded size of the content just written.
    CosDictPutOrFree(contents, Name("Length"), CosNewInteger(document, 0, int32_t(content.size())));
    CosDictPut(page, Name("Contents"), contents);
  }
  // Each save writes the same scratch path, replacing what was there, so a later save overwrites
  // the file an earlier call returned.
  std::string Save() {
    const std::string path = scratch.File("fonts.pdf");
    DocSaveToFile(document, path.c_str());
    return path;
  }
  // The stream's filters are undone, and Owned frees the decoded stream once its bytes have been
  // copied out.
  std::string Decoded(CosObject* stream) {
    Owned<EngineStream> data{CosStreamDecode(context, stream)};
    return test::StreamBytes(data.get());
  }
  // The page's text as pdftotext gives it, without its line and page ends.
  std::string Text(const std::string& path) {
    // -q silences warnings and - sends the text to standard output; the trailing newlines and form
    // feeds are stripped so that one page compares as plain text.
    std::string text = test::RunCommand("pdftotext -q " + path + " -");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\f')) text.pop_back();
    return text;
  }
  // DocGetFont raises kOutOfBound for an index at or past the font count, as the test at 732
  // shows.
  FontRecord* Font(uint32_t index) { return DocGetFont(document, int32_t(index)); }
  test::ScratchDir scratch;
};

// Standard fonts are looked up by font and encoding: the same pair returns the same index and
// another encoding for Helvetica adds a font, while Symbol returns one index for both encodings
// and its dictionary carries no /Encoding, giving three fonts in all.
TEST_F(DocumentFontsTest, StandardFontsAreSharedByFontAndEncoding) {
  const uint32_t helvetica = DocAddStandardFont(document, kHelvetica, kWinAnsiEncoding);
  EXPECT_EQ(DocAddStandardFont(document, kHelvetica, kWinAnsiEncoding), helvetica);
  EXPECT_NE(DocAddStandardFont(document, kHelvetica, kStandardEncoding), helvetica);
  const uint32_t symbol = DocAddStandardFont(document, kSymbol, kPdfDocEncoding);
  EXPECT_EQ(DocAddStandardFont(document, kSymbol, kWinAnsiEncoding), symbol);
  EXPECT_EQ(test::WrittenText(Font(symbol)->fontDict),
            "<</Type/Font/Subtype/Type1/BaseFont/Symbol>>");
  EXPECT_EQ(DocFontCount(document), 3u);
  // Font 14 and encoding 4 must each raise kOutOfBound, while every smaller value used above is
  // accepted.
  for (auto [font, encoding] : {std::pair{14u, 0u}, std::pair{0u, 4u}}) {
    // Named again for the lambda: clang 14 captures no binding.
    const auto add = [&, font = font, encoding = encoding] {
      DocAddStandardFont(document, font, encoding);
    };
    EXPECT_EQ(test::RaisedBy(context, add), err::kOutOfBound);
  }
  // Three fonts exist, so index 3 is the first one past the end.
  EXPECT_EQ(test::RaisedBy(context, [&] { DocGetFont(document, 3); }), err::kOutOfBound);
}

// Widths are indexed by code through the font's encoding, so WinAnsi code 128 takes the euro's
// width.
TEST_F(DocumentFontsTest, StandardWidthsFromThePublishedMetrics) {
  const FontRecord* helvetica = Font(DocAddStandardFont(document, kHelvetica, kWinAnsiEncoding));
  EXPECT_EQ(helvetica->metrics.widths['A'], 667);
  EXPECT_EQ(helvetica->metrics.widths['a'], 556);
  EXPECT_EQ(helvetica->metrics.widths[' '], 278);
  EXPECT_EQ(helvetica->metrics.widths[127], 278);  // undefined: the space's width
  EXPECT_EQ(helvetica->metrics.widths[128], 556);  // the euro
  EXPECT_EQ(helvetica->metrics.ascent, 728);
  EXPECT_EQ(Font(DocAddStandardFont(document, kTimesRoman, kMacRomanEncoding))->metrics.widths['a'], 444);
  const FontRecord* courier = Font(DocAddStandardFont(document, kCourierBold, kStandardEncoding));
  // Every entry of the width table, whether its code is defined or not, is 600 for this monospaced
  // font.
  for (int16_t width : courier->metrics.widths) EXPECT_EQ(width, 600);
  const FontRecord* dingbats = Font(DocAddStandardFont(document, kZapfDingbats, 0));
  EXPECT_EQ(dingbats->metrics.widths[0], 278);
  EXPECT_EQ(dingbats->metrics.widths[0x21], 974);  // a1
}

// PdfDocEncoding is written as WinAnsiEncoding plus a Differences array that lists only the codes
// where the two differ.
TEST_F(DocumentFontsTest, PdfDocEncodingIsWrittenAsWinAnsiWithDifferences) {
  const FontRecord* font = Font(DocAddStandardFont(document, kHelvetica, kPdfDocEncoding));
  const std::string text = test::WrittenText(font->fontDict);
  EXPECT_NE(text.find("/Encoding<</Type/Encoding/BaseEncoding/WinAnsiEncoding/Differences[ 24/breve"
                      "/caron/circumflex/dotaccent/hungarumlaut/ogonek/ring/tilde 128"
                      "/bullet/dagger"),
            std::string::npos)
      << text;
  // The codes the two share are not listed; the euro moves to 160.
  EXPECT_NE(text.find(" 159/.notdef/Euro 173/.notdef]"), std::string::npos) << text;
  EXPECT_EQ(font->metrics.widths[24], 333);  // breve
  // Octal 030 is code 24, the breve, and octal 240 is code 160, where the euro was moved, so
  // pdftotext's result shows whether the Differences took effect.
  AddPage({{font->fontDict, "(\\030caf\\240)"}});
  EXPECT_EQ(Text(Save()), "\xcb\x98" "caf\xe2\x82\xac");
}

// Adding the same TrueType file twice returns one index; "ACA" marks codes 65 and 67 as used, so
// the widths cover 65 to 67, with 0 for the unused 66.
TEST_F(DocumentFontsTest, TrueTypeEightBitPartEmbedsASubsetWithItsWidths) {
  const uint32_t index = DocAddTrueTypeFontFile(document, test::kDejaVuSans.c_str());
  EXPECT_EQ(DocAddTrueTypeFontFile(document, test::kDejaVuSans.c_str()), index);
  FontRecord* font = Font(index);
  FontEnsureAnsiDicts(document, font);
  FontMarkUsedChars(font, reinterpret_cast<const uint8_t*>("ACA"));
  AddPage({{font->trueType->ansi->fontDict, "(ACA)"}});
  const std::string path = Save();
  // Saving embeds the eight-bit part and clears its pending flag.
  EXPECT_EQ(font->trueType->ansi->pending, 0);
  const std::string dict = test::WrittenText(font->trueType->ansi->fontDict);
  EXPECT_NE(dict.find("/FirstChar 65/LastChar 67/Widths[ 684 0 698]"), std::string::npos) << dict;
  const std::string fonts = test::RunCommand("pdffonts " + path);
  EXPECT_NE(fonts.find("DejaVuSans                           TrueType          WinAnsi          yes no  no"),
            std::string::npos)
      << fonts;
  EXPECT_EQ(Text(path), "ACA");
  EXPECT_EQ(test::RunCommand("qpdf --check " + path + " >/dev/null; echo $?"), "0\n");

  // The subset in the file: each used code's glyph and advance as the
  // source has them.
  const std::string subset = scratch.File("subset.ttf");
  // qpdf writes the decoded font file stream to subset.ttf so that the oracle can compare codes 65
  // to 67 with the source font; only its leading "ok" line is checked.
  test::RunCommand("qpdf --show-object=" + std::to_string(font->trueType->ansi->fontFile->number) +
                   " --filtered-stream-data " + path + " > " + subset);
  EXPECT_EQ(test::FontOracle("codes " + test::kDejaVuSans + " 0 " + subset + " 65 67").substr(0, 3), "ok\n");
}

// With no code used, the written range is FirstChar 255 above LastChar 32 and Widths is empty.
TEST_F(DocumentFontsTest, UnusedEightBitPartHasAnEmptyWidths) {
  FontRecord* font = Font(DocAddTrueTypeFontFile(document, test::kBareFont.c_str()));
  FontEnsureAnsiDicts(document, font);
  DocEmbedFonts(document);
  EXPECT_NE(test::WrittenText(font->trueType->ansi->fontDict).find("/FirstChar 255/LastChar 32/Widths[ ]"),
            std::string::npos);
}

TEST_F(DocumentFontsTest, UnicodePartEmbedsGlyphsWithWidthsAndToUnicode) {
  FontRecord* font = Font(DocAddTrueTypeFontFile(document, test::kDejaVuSans.c_str()));
  FontEnsureUnicodeDicts(document, font);
  std::string shown = "<";
  std::vector<uint16_t> glyphs;
  // Each character is marked used directly in the parsed font, and its glyph id is written as four
  // hex digits, so glyph 0x0123 shows as 0123 in the Identity-H string.
  for (char16_t code : std::u16string(u"\u03a9\u03bb\u20ac")) {
    TrueTypeCharEntry* entry = TrueTypeLookupChar(font->trueType->font, code);
    entry->used = 1;
    glyphs.push_back(entry->glyph);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", entry->glyph);
    shown += hex;
  }
  AddPage({{font->trueType->unicode->type0, shown + ">"}});
  const std::string path = Save();
  const std::string fonts = test::RunCommand("pdffonts " + path);
  EXPECT_NE(fonts.find("CID TrueType      Identity-H       yes no  yes"), std::string::npos) << fonts;
  EXPECT_EQ(Text(path), "\xce\xa9\xce\xbb\xe2\x82\xac");
  const std::string widths = test::WrittenText(CosDictGet(font->trueType->unicode->cidFont, Name("W")));
  // W is expected to hold one "glyph[ width]" entry per used glyph, in the order the glyphs were
  // looked up, with the width taken from the source font.
  std::string expected = "[";
  for (uint16_t glyph : glyphs) {
    expected += " " + std::to_string(glyph) + "[ " +
                std::to_string(TrueTypeGlyphWidth(font->trueType->font, glyph)) + "]";
  }
  EXPECT_EQ(widths, expected + "]");
  const std::string subset = scratch.File("cid.ttf");
  test::RunCommand("qpdf --show-object=" + std::to_string(font->trueType->unicode->fontFile->number) +
                   " --filtered-stream-data " + path + " > " + subset);
  std::string gids;
  for (uint16_t glyph : glyphs) gids += " " + std::to_string(glyph);
  EXPECT_EQ(test::FontOracle("gids " + test::kDejaVuSans + " 0 " + subset + gids), "ok");
}

// The ToUnicode bfchar entries come in blocks of at most 100: 250 used characters give blocks of
// 100, 100 and 50, and none used still gives a single block of 0.
TEST_F(DocumentFontsTest, ToUnicodeListsUsedEntriesInBlocksOfAHundred) {
  FontRecord* font = Font(DocAddTrueTypeFontFile(document, test::kDejaVuSans.c_str()));
  FontEnsureUnicodeDicts(document, font);
  TrueTypeFont* parsed = font->trueType->font;
  for (uint32_t used : {250u, 100u, 0u}) {
    // Only the first used characters are marked; every other entry is cleared, so each round
    // starts from a known set.
    for (uint32_t i = 0; i < parsed->charCount; ++i) parsed->chars[i].used = i < used;
    // Setting pending again makes DocEmbedFonts rewrite the Unicode part, including its ToUnicode,
    // in each round.
    font->trueType->unicode->pending = 1;
    DocEmbedFonts(document);
    const std::string cmap = Decoded(font->trueType->unicode->toUnicode);
    EXPECT_NE(cmap.find("1 begincodespacerange <0000> <ffff> endcodespacerange\n"), std::string::npos);
    std::string blocks;
    for (size_t at = cmap.find("beginbfchar"); at != std::string::npos;
         at = cmap.find("beginbfchar", at + 1)) {
      // Takes the count on the line before beginbfchar: for "100 beginbfchar" the text runs from
      // after the previous newline up to the space, giving "100".
      blocks += cmap.substr(cmap.rfind('\n', at) + 1, at - cmap.rfind('\n', at) - 2) + " ";
    }
    EXPECT_EQ(blocks, used == 250 ? "100 100 50 " : used == 100 ? "100 " : "0 ") << used;
    EXPECT_TRUE(cmap.ends_with("\nendbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end"));
  }
}

// A second save with no new text gives a file of the same size; marking "!" (code 33) then widens
// the range written to 33 through 105, the 'i' of "Hi".
TEST_F(DocumentFontsTest, SavingTwiceWithoutNewTextKeepsTheFontObjects) {
  FontRecord* font = Font(DocAddTrueTypeFontFile(document, test::kBareFont.c_str()));
  FontEnsureAnsiDicts(document, font);
  FontMarkUsedChars(font, reinterpret_cast<const uint8_t*>("Hi"));
  AddPage({{font->trueType->ansi->fontDict, "(Hi)"}});
  const std::string first = test::ReadFileBytes(Save());
  const std::string second = test::ReadFileBytes(Save());
  EXPECT_EQ(first.size(), second.size());
  FontMarkUsedChars(font, reinterpret_cast<const uint8_t*>("!"));
  Save();
  EXPECT_NE(test::WrittenText(font->trueType->ansi->fontDict).find("/FirstChar 33/LastChar 105"),
            std::string::npos);
}

// The PFB file and test::kNimbusSansT1 give one index; the embedded stream keeps the three part
// lengths, and its decoded size is their sum, 104001 bytes.
TEST_F(DocumentFontsTest, Type1ProgramIsEmbeddedWithItsParts) {
  const uint32_t index = DocAddType1FontFile(document, kNimbusSansPfb.c_str());
  EXPECT_EQ(DocAddType1FontFile(document, test::kNimbusSansT1.c_str()), index);
  FontRecord* font = Font(index);
  const std::string file = test::WrittenText(font->type1->fontFile);
  EXPECT_NE(file.find("/Length1 896/Length2 102573/Length3 532"), std::string::npos) << file;
  EXPECT_EQ(Decoded(font->type1->fontFile).size(), 896u + 102573u + 532u);
  const std::string dict = test::WrittenText(font->type1->fontDict);
  EXPECT_NE(dict.find("/BaseFont/NimbusSans-Regular/Encoding/WinAnsiEncoding/FirstChar 0/LastChar 255/"),
            std::string::npos)
      << dict;
  EXPECT_NE(test::WrittenText(font->type1->descriptor).find("/FontName/NimbusSans-Regular/"),
            std::string::npos);
  // Octal 351, 337, 200, 223 and 224 are codes above 127, so the pdftotext result checks how
  // WinAnsi codes map through the embedded font.
  AddPage({{font->type1->fontDict, "(Type 1 Caf\\351 Stra\\337e \\200 \\223q\\224)"}});
  const std::string path = Save();
  const std::string fonts = test::RunCommand("pdffonts " + path);
  EXPECT_NE(fonts.find("NimbusSans-Regular                   Type 1            WinAnsi          yes no  no"),
            std::string::npos)
      << fonts;
  EXPECT_EQ(Text(path), "Type 1 Caf\xc3\xa9 Stra\xc3\x9f" "e \xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d");
}

TEST_F(DocumentFontsTest, Type1ProgramsAreOneFontEachWhateverTheirNames) {
  // Disassembles the program with t1disasm, edits it with sed and reassembles it with t1asm -b
  // into a new file named after the current font count, so that each edit gets its own path.
  auto edit = [&](const std::string& sedScript) {
    const std::string path = scratch.File("edited" + std::to_string(DocFontCount(document)) + ".t1");
    test::RunCommand("t1disasm " + test::kNimbusSansT1 + " | sed -e '" + sedScript + "' | t1asm -b > " + path);
    return path;
  };
  const uint32_t regular = DocAddType1FontFile(document, kNimbusSansPfb.c_str());
  // Another program with the same FullName ("Nimbus Sans") is another font
  // under its own FontName.
  const uint32_t renamed = DocAddType1FontFile(
      document, edit("s/^\\/FontName \\/NimbusSans-Regular/\\/FontName \\/NimbusSans-Edited/").c_str());
  // A program with the same names but another glyph is another font too.
  const uint32_t reshaped =
      DocAddType1FontFile(document, edit("/^\\/A {/,/hsbw/s/17 667 hsbw/17 700 hsbw/").c_str());
  EXPECT_NE(renamed, regular);
  EXPECT_NE(reshaped, regular);
  EXPECT_NE(reshaped, renamed);
  EXPECT_EQ(DocFontCount(document), 3u);
  EXPECT_EQ(Font(reshaped)->metrics.widths['A'], 700);
  AddPage({{Font(regular)->type1->fontDict, "(A)"},
           {Font(renamed)->type1->fontDict, "(A)"},
           {Font(reshaped)->type1->fontDict, "(A)"}});
  const std::string fonts = test::RunCommand("pdffonts " + Save());
  // NimbusSans-Regular appears twice, but find only checks that each name is present; the line
  // count below checks that there are three fonts.
  for (const char* name : {"NimbusSans-Regular ", "NimbusSans-Edited ", "NimbusSans-Regular "}) {
    EXPECT_NE(fonts.find(name), std::string::npos) << fonts;
  }
  // pdffonts prints two heading lines, and then one line per font: 2 + 3 = 5.
  EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 5) << fonts;
}

// This Symbol program is written with no /Encoding, so its built-in encoding applies and code 'a'
// is extracted as alpha.
TEST_F(DocumentFontsTest, SymbolType1KeepsItsBuiltInEncoding) {
  FontRecord* font = Font(DocAddType1FontFile(document, "/usr/share/fonts/X11/Type1/StandardSymbolsPS.pfb"));
  const std::string dict = test::WrittenText(font->type1->fontDict);
  EXPECT_EQ(dict.find("/Encoding"), std::string::npos) << dict;
  EXPECT_NE(dict.find("/BaseFont/StandardSymbolsPS/"), std::string::npos) << dict;
  EXPECT_EQ(font->metrics.widths['a'], 631);  // alpha, as the AFM gives it
  AddPage({{font->type1->fontDict, "(a)"}});
  EXPECT_EQ(Text(Save()), "\xce\xb1");
}

TEST_F(DocumentFontsTest, InstalledFontsThroughFontconfig) {
  struct Case {
    const char* face;
    uint8_t bold;
    const char* postScriptName;
  };
  const Case cases[] = {{"Arial", 0, "LiberationSans"},
                        {"Helvetica", 0, "LiberationSans"},
                        {"Times Roman", 1, "LiberationSerif-Bold"},
                        {"courier", 0, "LiberationMono"},
                        {"DejaVu Sans", 1, "DejaVuSans-Bold"},
                        {"No Such Face", 0, "LiberationSans"}};
  for (const Case& c : cases) {
    // Faces are resolved through fontconfig: known names map to the Liberation or DejaVu faces
    // listed here, and an unknown face falls back to LiberationSans.
    const uint32_t index = DocAddInstalledFont(document, c.face, c.bold, 0);
    EXPECT_STREQ(AtomToString(context, Font(index)->trueType->name), c.postScriptName) << c.face;
    // Asking again with the same face and bold returns the same index.
    EXPECT_EQ(DocAddInstalledFont(document, c.face, c.bold, 0), index);
  }
  // Six requests give six entries, even though three of them resolve to LiberationSans.
  EXPECT_EQ(document->installedFonts->count, 6u);
}

// Only helvetica, courier and "Times Roman" are substituted, matched without regard to case; any
// other name, "Times" included, becomes Arial.
TEST(SubstituteFontNameTest, ThreeNamesAndArialForTheRest) {
  EXPECT_STREQ(SubstituteFontName("helvetica"), "Arial");
  EXPECT_STREQ(SubstituteFontName("CoUrIeR"), "Courier New");
  EXPECT_STREQ(SubstituteFontName("Times Roman"), "Times New Roman");
  EXPECT_STREQ(SubstituteFontName("Times"), "Arial");
  EXPECT_STREQ(SubstituteFontName("Gill Sans"), "Arial");
}

}  // namespace
}  // namespace tavex
