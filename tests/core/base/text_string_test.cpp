// PDF text strings made from WinAnsi text, checked against pypdf's reading
// of PDFDocEncoding and UTF-16BE, and read back into WinAnsi.
#include <string>
#include <vector>

#include "engine/core/base/text_string.h"
#include "engine/core/base/writers.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

class TextStringTest : public test::EngineTest {
 protected:
  std::string FromWinAnsi(const std::string& text) {
    uint32_t length = 0;
    uint8_t* bytes = TextStringFromWinAnsi(context, text.data(), static_cast<uint32_t>(text.size()), length);
    std::string result(reinterpret_cast<char*>(bytes), length);
    EngineFree(context, bytes);
    return result;
  }
  std::string ToWinAnsi(const std::string& bytes) {
    uint32_t length = 0;
    char* text = TextStringToWinAnsi(context, reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<uint32_t>(bytes.size()), length);
    std::string result(text, length);
    EngineFree(context, text);
    return result;
  }
  static bool Equal(const std::string& bytes, const std::string& text) {
    return TextStringEqualsWinAnsi(reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<uint32_t>(bytes.size()), text.data(),
                                   static_cast<uint32_t>(text.size()));
  }
};

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

TEST_F(TextStringTest, PdfDocWhereEveryCharacterMapsElseUtf16) {
  const struct {
    const char* text;
    const char* bytes;
    uint32_t length;
  } cases[] = {
      {"", "", 0},
      {"plain", "plain", 5},
      {"Caf\xE9 Gr\xFC\xDF" "e", "Caf\xE9 Gr\xFC\xDF" "e", 10},
      // Euro sign and curly quotes: other bytes in PDFDocEncoding.
      {"\x80" "5 \x93q\x94", "\xA0" "5 \x8Dq\x8E", 6},
      // No-break space and soft hyphen have no PDFDocEncoding byte.
      {"a\xA0", "\xFE\xFF\x00" "a\x00\xA0", 6},
      {"\xAD", "\xFE\xFF\x00\xAD", 4},
      // Nor the bytes Windows-1252 leaves unassigned, nor most controls.
      {"\x81", "\xFE\xFF\x00\x81", 4},
      {"\x01\t", "\xFE\xFF\x00\x01\x00\t", 6},
      {"tab\tline\r\n", "tab\tline\r\n", 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(FromWinAnsi(c.text)), Hex(std::string(c.bytes, c.length))) << c.text;
    EXPECT_EQ(ToWinAnsi(std::string(c.bytes, c.length)), c.text);
    EXPECT_TRUE(Equal(std::string(c.bytes, c.length), c.text)) << c.text;
  }
}

// Every WinAnsi character alone, read back by pypdf's decoding of text
// strings: the same character as Windows-1252 gives.
TEST_F(TextStringTest, PypdfReadsEveryCharacterBack) {
  std::string lines;
  for (int byte = 1; byte < 256; ++byte) {
    lines += Hex(FromWinAnsi(std::string(1, static_cast<char>(byte)))) + " " +
             std::to_string(WinAnsiToUnicode(static_cast<uint8_t>(byte))) + "\n";
  }
  test::ScratchDir folder;
  const std::string path = test::WriteFixture(folder.path(), "strings.txt", lines);
  const std::string script =
      "import sys\n"
      "from pypdf._codecs import _pdfdoc_encoding as pdfdoc\n"
      "bad = []\n"
      "for line in open(sys.argv[1]):\n"
      "    raw, unit = line.split()\n"
      "    raw = bytes.fromhex(raw)\n"
      "    text = raw[2:].decode('utf-16-be') if raw[:2] == b'\\xfe\\xff' else ''.join(pdfdoc[b] for b in raw)\n"
      "    if text != chr(int(unit)): bad.append(line.strip())\n"
      "print(' '.join(bad) if bad else 'ok')\n";
  const std::string scriptPath = test::WriteFixture(folder.path(), "check.py", script);
  EXPECT_EQ(test::RunCommand("/usr/bin/python3 " + scriptPath + " " + path), "ok\n");
}

TEST_F(TextStringTest, ReadingBackMarksWhatWinAnsiLacks) {
  // U+0141 and U+4E2D have no Windows-1252 byte; PDFDocEncoding 0x95 is
  // U+0141 as well.
  EXPECT_EQ(ToWinAnsi(std::string("\xFE\xFF\x01\x41\x4E\x2D\x00z", 8)), "??z");
  EXPECT_EQ(ToWinAnsi("\x95\x80"), "?\x95");
  EXPECT_FALSE(Equal("\x95", "?"));
  EXPECT_FALSE(Equal("ab", "abc"));
  EXPECT_FALSE(Equal("abc", "ab"));
  // An odd trailing byte of UTF-16 is no character.
  EXPECT_TRUE(Equal(std::string("\xFE\xFF\x00" "a\x00", 5), "a"));
  EXPECT_EQ(UnicodeToPdfDoc(0x20AC), 0xA0);
  EXPECT_EQ(PdfDocToUnicode(0xA0), 0x20AC);
  EXPECT_EQ(UnicodeToPdfDoc(0x00A0), 0);
}

// Typed text in UTF-8 and its PDFDocEncoding form, the form in which
// passwords of revisions 2 to 4 are kept; text that is no UTF-8, or that
// holds a character the encoding lacks, has none.
TEST_F(TextStringTest, Utf8TextHasAPdfDocFormWhereEveryCharacterHasOne) {
  const struct {
    const char* label;
    std::string text;
    bool converts;
    std::string form;
  } cases[] = {
      {"empty", "", true, ""},
      {"ASCII", "plain 1!", true, "plain 1!"},
      {"Latin-1 letters", "h\xC3\xB4tel Gr\xC3\xBC\xC3\x9F" "e", true,
       "h\xF4tel Gr\xFC\xDF" "e"},
      {"letters and signs beyond Latin-1", "\xC5\x81\xE2\x82\xAC\xE2\x80\x98\xCB\x98\xEF\xAC\x81",
       true, "\x95\xA0\x8F\x18\x93"},
      {"a character PDFDocEncoding lacks", "a\xE2\x9C\x93", false, ""},
      {"soft hyphen", "a\xC2\xAD", false, ""},
      {"a control character", std::string("a\x01\xC3\xB4"), false, ""},
      {"beyond the first plane", "\xF0\x9F\x98\x80", false, ""},
      {"Latin-1 bytes", "h\xF4tel", false, ""},
      {"a lone continuation byte", "\xB4", false, ""},
      {"a cut sequence", "h\xC3", false, ""},
      {"a cut three-byte sequence", "\xE2\x82", false, ""},
      {"an overlong form", "\xC0\xB4", false, ""},
      {"an overlong three-byte form", "\xE0\x83\xB4", false, ""},
      {"a surrogate", "\xED\xA0\x80", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Exactly as many bytes as the text: the form never needs more.
    std::string out(c.text.size(), '\0');
    uint32_t length = 0;
    const bool converts =
        Utf8ToPdfDoc(c.text.data(), static_cast<uint32_t>(c.text.size()),
                     reinterpret_cast<uint8_t*>(out.data()), length);
    EXPECT_EQ(converts, c.converts);
    if (converts) {
      EXPECT_EQ(Hex(out.substr(0, length)), Hex(c.form));
    }
  }
}

}  // namespace
}  // namespace tavex
