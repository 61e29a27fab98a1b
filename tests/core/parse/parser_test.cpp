/*
 * Parses single objects straight from text and checks what the writer makes of them or which code
 * is raised, covering tokens, numbers, names, strings, nesting depth and stream lengths. OpenTest
 * then opens whole files from memory: broken headers, trailers, tables and cross-reference streams
 * must raise their codes, and a document's stream data must leave the caller's buffer untouched
 * even after decrypting, writing into a stream and saving. Each Parse call builds its own lexer
 * over a fresh buffer, so cases share nothing but the fixture's document.
 */
#include <cstdlib>
#include <string>

#include "engine/core/document/document.h"
#include "engine/core/document/page_list.h"
#include "engine/core/document/pages.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/security/document_security.h"
// Reaches an internal header: objects are parsed from text directly.
#include "engine/core/parse/lexer_detail.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::WrittenText;

// The DocumentTest fixture supplies the context and the document that each lexer parses against.
class ParserTest : public test::DocumentTest {
 protected:
  // Parses one object from text; the result as CosWrite writes it, or the
  // raised code in brackets.
  std::string Parse(const std::string& text) {
    // The stream is closed after RaisedBy returns, so it is closed both when parsing succeeds and
    // when it raises.
    EngineStream* stream =
        StreamOpenBuffer(context, text.data(), static_cast<uint32_t>(text.size()));
    std::string result;
    // RaisedBy yields 0 when nothing was raised, which is why the expected codes of good inputs
    // are 0.
    const ErrorCode code = RaisedBy(context, [&] {
      Lexer lexer = LexerOpen(document, stream);
      CosObject* object = ParseObject(&lexer);
      result = WrittenText(object);
      // A bare keyword has no value of its own to write, so its text is returned with a "kw:"
      // mark; the 127-byte token case relies on this.
      if (object->kind == kCosKeyword) result = std::string("kw:") + object->keyword;
      CosFree(object);
    });
    StreamClose(stream);
    if (code) {
      // "[%x]" for a 32-bit code needs at most 11 bytes including the terminator, so 16 is enough.
      char hex[16];
      std::snprintf(hex, sizeof hex, "[%x]", code);
      return hex;
    }
    return result;
  }
};

TEST_F(ParserTest, TokensAndObjects) {
  // A name and a keyword of the same 127 bytes both read; at 128 bytes the name still reads whole
  // but the keyword raises, and names stop only past kNameLimit.
  const std::string name127(127, 'n');
  const std::string name128(128, 'n');
  const std::string longestName(kNameLimit, 'n');
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"1 0 R", "1 0 R"},
      {"1 0 obj", "1"},
      {"1 2 3", "1"},
      {"/A#20B", "/A#20B"},
      {"/A#2 x", "[10006]"},
      {"/A#G", "/A#23G"},
      {"/" + name127, "/" + name127},
      // Names past 127 bytes are read whole, escapes and all, up to a bound.
      {"/" + name128, "/" + name128},
      {"/" + name128 + "#20#2f", "/" + name128 + "#20#2f"},
      {"/" + longestName, "/" + longestName},
      {"/" + longestName + "n", "[10007]"},
      {"/" + longestName + "#41", "[10007]"},
      {name127, "kw:" + name127},
      {name128, "[1000a]"},
      {"(a(b)c)", "(a\\(b\\)c)"},
      {"(\\101)", "(A)"},
      {"(a\\\r\nb)", "(ab)"},
      {"(\\q\\t)", "(q\t)"},
      {"(open", "[10005]"},
      {"(\\", "[10005]"},
      {"<4>", "<40>"},
      {"<4 1\n42>", "<4142>"},
      {"<4G>", "[10009]"},
      {"<41", "[10005]"},
      {"-.5", "-0.5"},
      {"+5", "5"},
      {"+.5", "0.5"},
      {"<< /Plus +5 /PlusReal +.5 >>", "<</Plus 5/PlusReal 0.5>>"},
      // Reals keep the value their text gives, in plain decimals.
      {"37.38", "37.38"},
      {"0.00697", "0.00697"},
      {"0.00048828", "0.00048828"},
      {"-123456.789", "-123456.789"},
      {"3.", "3"},
      {"-0.0", "0"},
      {"0.000000000000000000001", "0.000000000000000000001"},
      {"0." + std::string(150, '3'), "0.3333333333333333"},
      {"007", "7"},
      // Integers past 32 bits are held as they are, never wrapped; one a
      // double cannot hold exactly is refused.
      {"2147483647", "2147483647"},
      {"2147483648", "2147483648"},
      {"-2147483648", "-2147483648"},
      {"-2147483649", "-2147483649"},
      {"4294967292", "4294967292"},
      {"9999999999", "9999999999"},
      {"-9999999999", "-9999999999"},
      {"+9999999999", "9999999999"},
      {"00000000000000000000000042", "42"},
      {"9007199254740992", "9007199254740992"},
      {"9007199254740993", "[1002a]"},
      {"1152921504606846976", "1152921504606846976"},
      {"-1152921504606846976", "-1152921504606846976"},
      {"99999999999999999999", "[1002a]"},
      {"[1 9999999999 R]", "[ 1 9999999999]"},
      // A whole real past 32 bits stays a real, an integer keeps its digits.
      {"2147483647.0", "2147483647"},
      {"2147483648.0", "2147483648.0"},
      {"-9999999999.0", "-9999999999.0"},
      {"10000000000000000000", "10000000000000000000"},
      {"10000000000000000000.0", "10000000000000000000.0"},
      {"100000000000000000000.0", "100000000000000000000.0"},
      {"-340000000000000000000000000000000000000.0",
       "-339999999999999996123846586046231871488.0"},
      // An exponent is no PDF syntax: the digits before it are the number.
      {"1e20", "1"},
      {"[ 1e20 ]", "[ 1]"},
      {"<< /Count 9999999999 >>", "<</Count 9999999999>>"},
      {"-", "0"},
      {"true false", "true"},
      {"null", "null"},
      {"<< /A 1 /A 2 >>", "<</A 2>>"},
      {"<< /A null /B 1 >>", "<</B 1>>"},
      // A bare keyword is no value: read as null, the key is left out.
      {"<< /Foo ?Bar /Rotate 0 >>", "<</Rotate 0>>"},
      {"<< /Foo R /Rotate 0 >>", "<</Rotate 0>>"},
      {"<< /Foo endobj /Rotate 0 >>", "<</Rotate 0>>"},
      {"<< /Rotate 90 /Rotate stream >>", "<<>>"},
      {std::string("<< /Fo\0o /Rotate 0 >>", 21), "<</Rotate 0>>"},
      {"<< /Foo [ /A ?B ] >>", "<</Foo[ /A]>>"},
      {"<< 1 2 >>", "[1000d]"},
      {"[ 1 2 >>", "[1000c]"},
      {"<< /A 1 ]", "[1000c]"},
      {"[ 1 2", "[1000b]"},
      {"", "[1000b]"},
      {")", "[10008]"},
      {"{", "[10008]"},
      {"> ", "[10008]"},
      {"% comment\n42", "42"},
  };
  // The input text goes into each failure message, since several cases differ only in a byte or
  // two.
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.text;
  // Whole-part digits past what is kept still count: the magnitude stays.
  const std::string huge = Parse("1" + std::string(120, '0') + ".5");
  EXPECT_EQ(huge.find_first_not_of("0123456789."), std::string::npos);
  EXPECT_EQ(huge.substr(huge.size() - 2), ".0");
  EXPECT_EQ(std::strtod(huge.c_str(), nullptr), 1e120);
}

TEST_F(ParserTest, NestingIsBoundedAtBothEnds) {
  // Builds depth opening brackets followed by as many closing ones, for example "[[]]" for depth
  // 2.
  const auto nested = [](uint32_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  // Each level writes three characters: depth 2 comes out as "[ [ ]]", six characters, so a
  // full-depth parse proves nothing was cut short.
  EXPECT_EQ(Parse(nested(kCosMaxNesting)).size(), 3 * kCosMaxNesting);
  EXPECT_EQ(Parse(nested(kCosMaxNesting + 1)), "[10011]");
  // With 100000 unclosed brackets the nesting code is raised rather than the end-of-input code, so
  // the depth check fires before the text runs out.
  EXPECT_EQ(Parse(std::string(100000, '[')), "[10011]");
}

// When Length disagrees with the data, the data run to endstream and the written Length is
// corrected: "hello\n" gives 6 whether Length said 2, 7 or 900.
TEST_F(ParserTest, StreamLengthsAreChecked) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      // Length right: exactly Length bytes.
      {"<</Length 5>>stream\nhello\nendstream", "<</Length 5>>stream\r\nhello\nendstream"},
      // Length short or long: the data run to endstream, and Length agrees.
      {"<</Length 2>>stream\nhello\nendstream", "<</Length 6>>stream\r\nhello\n\nendstream"},
      {"<</Length 7>>stream\nhello\nendstream xx", "<</Length 6>>stream\r\nhello\n\nendstream"},
      {"<</Length 900>>stream\nhello\nendstream", "<</Length 6>>stream\r\nhello\n\nendstream"},
      {"<</Length 900>>stream\nhello", "[10010]"},
      {"<</Length -1>>stream\nhello\nendstream", "<</Length -1>>stream\r\n\nendstream"},
      // Past 32 bits a Length runs past any source, never wraps to a short one.
      {"<</Length 4294967301>>stream\nhello\nendstream", "<</Length 6>>stream\r\nhello\n\nendstream"},
      {"<</Length -4294967301>>stream\nhello\nendstream",
       "<</Length -4294967301>>stream\r\n\nendstream"},
      {"<</Length 5.0>>stream\nhello\nendstream", "[1000e]"},
      {"<</Length /X>>stream\nhello\nendstream", "[1000e]"},
      {"<<>>stream\nhello\nendstream", "[1000e]"},
      {"<</Length 5>>stream\r\nhello\r\nendstream", "<</Length 5>>stream\r\nhello\nendstream"},
  };
  // The writer always emits "stream\r\n", so the expected texts differ from the inputs there even
  // when Length was right.
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.text;
}

// Uses only the engine context; each case opens its own document from memory.
class OpenTest : public test::EngineTest {
 protected:
  // Opening and freeing both happen inside RaisedBy, so a good file yields 0 and a broken one the
  // first code raised while opening.
  ErrorCode OpenError(const std::string& bytes) {
    return RaisedBy(context, [&] {
      EngineDocument* document =
          DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
      DocFree(document);
    });
  }
  struct BrokenFile {
    const char* name;
    std::string bytes;
    ErrorCode code;
  };
  // Taking the array by reference lets each test pass its own cases array without naming its size.
  template <size_t N>
  void ExpectCodes(const BrokenFile (&cases)[N]) {
    for (const BrokenFile& c : cases) EXPECT_EQ(OpenError(c.bytes), c.code) << c.name;
  }
  test::ScratchDir scratch;
};

// The data of a document's streams stay in its source until something
// changes them; decrypting them, or writing into one, leaves the source as
// it was, plain or encrypted.
TEST_F(OpenTest, StreamDataStayInTheSourceUntilChanged) {
  // qpdf turns this sample into a plain, an RC4 and an AES copy, all opened from memory with user
  // password "u".
  const std::string plainPath = test::WriteFixture(scratch.path(), "sample.pdf", test::SampleDocument());
  const struct {
    const char* name;
    const char* qpdfOptions;
  } cases[] = {
      {"plain", "--decrypt"},
      {"RC4", "--allow-weak-crypto --encrypt u o 128 --use-aes=n --"},
      {"AES", "--encrypt u o 128 --use-aes=y --"},
  };
  // Filled by the first case, the plain one; the encrypted copies must decode to the same page
  // content.
  std::vector<std::string> plainContent;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.File(std::string(c.name) + ".pdf");
    test::RunCommand(std::string("qpdf ") + c.qpdfOptions + " '" + plainPath + "' '" + path + "'");
    const std::string source = test::ReadFileBytes(path);
    // A copy kept to show that decoding, writing into a stream and saving leave the caller's
    // buffer byte for byte as it was.
    const std::string untouched = source;
    EngineDocument* document =
        DocOpenMemory(context, source.data(), static_cast<uint32_t>(source.size()));
    // The user password given to qpdf --encrypt must be accepted before any stream can be decoded.
    if (DocIsEncrypted(document)) {
      ASSERT_EQ(DocCheckPassword(document, "u"), 1);
    }
    std::vector<std::string> content;
    for (uint32_t page = 0; page < DocGetPageCount(document); ++page) {
      EngineStream* decoded = CosStreamDecode(context, PageGetContentStream(document, page, 0));
      content.emplace_back(reinterpret_cast<const char*>(StreamGetBuffer(decoded)),
                           StreamGetSize(decoded));
      StreamClose(decoded);
    }
    if (plainContent.empty()) plainContent = content;
    EXPECT_EQ(content, plainContent);
    CosObject* first = PageGetContentStream(document, 0, 0);
    // Writing five bytes over the start of the decoded content must change only the engine's copy,
    // never the bytes in source.
    PageDecodeContent(first);
    EngineStream* data = CosStreamGetData(first);
    StreamSeek(data, 0);
    StreamWrite(data, "0 0 m", 5);
    EXPECT_EQ(source, untouched);
    // Saved before the document is freed; the source is then checked again after DocFree as well.
    const std::string saved = test::SaveToString(document);
    DocFree(document);
    EXPECT_EQ(source, untouched);
    const std::string out = test::WriteFixture(scratch.path(), "out.pdf", saved);
    // grep -c prints the count of WARNING lines, so "0\n" means qpdf found nothing to warn about.
    EXPECT_EQ(test::RunCommand("qpdf --password=u --check '" + out + "' 2>&1 | grep -c WARNING"),
              "0\n");
  }
}

// Replaces only the first match, and returns the text unchanged when there is none, so a mistyped
// pattern would turn a broken case into a copy of the good file.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST_F(OpenTest, BrokenFilesRaiseTheirCodes) {
  const std::string good = test::BuildPdf(test::OnePageDocument("q Q"));
  // 1100 bytes of comment after %%EOF push startxref past where it is looked for, so this raises
  // the same code as a missing startxref.
  const std::string withStartxrefFar = Replace(good, "%%EOF", "%%EOF\n" + std::string(1100, '%'));
  // A Prev that leads back to the section itself.
  const size_t startxref = good.rfind("startxref") + 10;
  const std::string ownOffset = good.substr(startxref, good.find("\n%%EOF") - startxref);
  const std::string loop = Replace(good, "/Root 1 0 R", "/Root 1 0 R /Prev " + ownOffset);
  // A looping Prev is expected to open without error, unlike a missing or direct Root.
  const BrokenFile cases[] = {
      {"good", good, 0},
      {"no header", Replace(good, "%PDF-1.4", "%XDF-1.4"), 0x10012},
      {"version 1.8", Replace(good, "%PDF-1.4", "%PDF-1.8"), 0x10013},
      {"version 2.0", Replace(good, "%PDF-1.4", "%PDF-2.0"), 0x10012},
      {"no startxref", Replace(good, "startxref", "startxrex"), 0x10014},
      {"startxref far from the end", withStartxrefFar, 0x10014},
      {"no start address", Replace(good, "startxref\n", "startxref\nx"), 0x10015},
      {"bad row", Replace(good, " n \n", " x \n"), 0x10016},
      {"negative subsection", Replace(good, "xref\n0 5", "xref\n-1 5"), 0x10016},
      {"huge subsection", Replace(good, "xref\n0 5", "xref\n0 2000000000"), 0x10016},
      {"overflowing subsection", Replace(good, "xref\n0 5", "xref\n2147483000 2147483000"),
       0x10016},
      {"bad trailer", Replace(good, "trailer\n<<", "trailer\n(x) <<"), 0x10017},
      {"looping Prev", loop, 0},
      {"no Root", Replace(good, "/Root 1 0 R", ""), 0x20003},
      {"direct Root", Replace(good, "/Root 1 0 R", "/Root << >>"), 0x20003},
      {"unterminated string", Replace(good, "/Type /Catalog", "/Type /Catalog /S (open"),
       0x10005},
  };
  ExpectCodes(cases);
}

TEST_F(OpenTest, BrokenCrossReferenceStreamsRaiseTheirCodes) {
  test::PdfBuild build;
  build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                   {2, "<< /Type /Pages /Kids [] /Count 0 >>"}};
  const std::string good = test::BuildXrefStreamPdf(build, {{5, {{6, "(x)"}}}});
  std::string badType = good;
  // The first row's type byte sits right after the xref stream's "stream\n".
  badType[badType.find("stream\n", badType.find("/Type /XRef")) + 7] = 3;
  // A classic-table file whose "xref" offset is reused below as an XRefStm value, so that XRefStm
  // points at a table rather than a stream.
  const std::string table = test::BuildPdf(test::OnePageDocument("q Q"));
  const std::string xrefAt = std::to_string(table.find("xref\n0"));
  // Most cases replace the first match of a key in the stream dictionary; "short W" pads with
  // spaces so the text keeps the same length.
  const BrokenFile cases[] = {
      {"good", good, 0},
      {"no W", Replace(good, "/W [1 4 2]", "/X [1 4 2]"), 0x10019},
      {"short W", Replace(good, "/W [1 4 2]", "/W [1 4]  "), 0x10019},
      {"no Size", Replace(good, "/Size", "/Sise"), 0x10019},
      {"row type 3", badType, 0x10018},
      {"rows beyond the data", Replace(good, "/W [1 4 2]", "/W [1 4 2] /Index [0 900]"), 0x10018},
      {"Index not integers", Replace(good, "/W [1 4 2]", "/W [1 4 2] /Index [0 /A]"), 0x10011},
      {"negative Index", Replace(good, "/W [1 4 2]", "/W [1 4 2] /Index [-5 2]"), 0x10016},
      {"XRefStm at a table", Replace(table, "/Root 1 0 R", "/Root 1 0 R /XRefStm " + xrefAt),
       0x10016},
  };
  // Each case opens with a fresh document, so one broken file cannot affect the next.
  ExpectCodes(cases);
}

}  // namespace
}  // namespace tavex
