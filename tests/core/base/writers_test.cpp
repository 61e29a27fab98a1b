/*
 * Checks the engine's low-level writers and helpers against fixed expectations. Each fixture case
 * runs a writer on a fresh in-memory stream through Written, which compares the bytes and checks
 * that the writer reported exactly that many. Most cases also check that the matching length
 * function predicts the same size before anything is written. The tests cover reals, integers,
 * padded and hex text, big-endian fields, the bit packer, name and literal escaping, the CP1252
 * table compared with glibc's iconv, charset-to-code-page mapping, matrix products and small byte
 * and string helpers. Tests declared with TEST use no fixture and no stream.
 */
#include <iconv.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/stream.h"
#include "engine/core/base/writers.h"
#include "engine/core/base/writers_detail.h"
#include "support/engine_fixture.h"

namespace tavex {
namespace {

using test::RaisedBy;

class WriterTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The stream is made after the base SetUp and closed before the base TearDown, so it exists
    // only while the engine context does.
    stream = StreamNewMemory(context, 0);
  }
  void TearDown() override {
    StreamClose(stream);
    EngineTest::TearDown();
  }
  // Runs one writer on an empty stream; checks that it reports the bytes it
  // wrote and returns them.
  template <class Write>
  std::string Written(Write&& write) {
    // Resetting the size and rewinding makes each call start from an empty stream, so bytes left
    // by an earlier case in the same test never reach the compared text.
    StreamSetSize(stream, 0);
    StreamRewind(stream);
    // The count the writer returns must equal the stream's final size; a writer that reports fewer
    // bytes than it wrote fails the check below.
    const uint32_t reported = write(stream);
    std::string bytes(reinterpret_cast<char*>(StreamGetBuffer(stream)), StreamGetSize(stream));
    EXPECT_EQ(reported, bytes.size());
    return bytes;
  }
  std::string Real(double value) {
    return Written([&](EngineStream* s) { return StreamWriteReal(s, value); });
  }
  // Takes text the engine allocated, copies it and releases the original with EngineFree, so each
  // escaping or padding call is freed even when its expectation fails.
  std::string Owned(char* text) {
    std::string copy(text);
    EngineFree(context, text);
    return copy;
  }
  EngineStream* stream = nullptr;
};

TEST_F(WriterTest, RealsAreTruncatedToFourDecimalsOrRoundedWhenLarge) {
  // Magnitudes below 0.0001 print "0", with no "-0", even for -0.00005. Up to 32767, digits past
  // the fourth decimal are dropped rather than rounded, so 2.99999 gives "2.9999". Above 32767 the
  // value is rounded half away from zero to a whole number, so 32767.5 gives "32768" and -32768.5
  // gives "-32769". For example, 4503599627370495.5 rounds up to ...496 and then gets ".0".
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {0.00001, "0"},
      {-0.00001, "0"},
      {0.00005, "0"},
      {-0.00005, "0"},
      {0.0001, "0.0001"},
      {-0.0001, "-0.0001"},
      {0.00012, "0.0001"},
      {-0.0005, "-0.0005"},
      {0.5, "0.5"},
      {-0.5, "-0.5"},
      {-0.25, "-0.25"},
      {1, "1"},
      {-1, "-1"},
      {100, "100"},
      {10.1, "10.1"},
      {595.276, "595.276"},
      {12.34567, "12.3456"},
      {-12.34567, "-12.3456"},
      {2.99999, "2.9999"},
      {1234.5, "1234.5"},
      {32766.99999, "32766.9999"},
      {32767, "32767"},
      {-32767, "-32767"},
      {32767.00001, "32767"},  // above 32767: rounded, not scaled
      {32767.4, "32767"},
      {32767.5, "32768"},
      {-32767.5, "-32768"},
      {32767.6, "32768"},
      {-32768.5, "-32769"},
      {40000.5, "40001"},
      {-40000.5, "-40001"},
      {40000.49, "40000"},
      {2147483646.5, "2147483647"},
      {2147483647, "2147483647"},
      {-2147483648.0, "-2147483648"},
      // Past 32 bits, where an integer is no longer PDF's, a point keeps
      // the text a real.
      {2147483647.5, "2147483648.0"},
      {2147483648.0, "2147483648.0"},
      {-2147483648.5, "-2147483649.0"},
      {3e9, "3000000000.0"},
      {-3e9, "-3000000000.0"},
      {4294967296.0, "4294967296.0"},
      {1e15, "1000000000000000.0"},
      {4503599627370497.0, "4503599627370497.0"},  // 2^52 + 1: already whole
      {-4503599627370497.0, "-4503599627370497.0"},
      {4503599627370495.5, "4503599627370496.0"},
      {1e20, "100000000000000000000.0"},
      {-1e20, "-100000000000000000000.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Real(c.value), c.text) << c.value;
    // The predicted length must match for every case, so callers can size output before writing
    // it.
    EXPECT_EQ(RealTextLength(c.value), std::strlen(c.text)) << c.value;
  }
}

TEST_F(WriterTest, HugeAndNonFiniteRealsStayInsideTheirBuffer) {
  // What is written here is the writer's own choice; it must be a number
  // every reader parses and its length must be known before writing.
  const double values[] = {1e300, -1e300, std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double value : values) {
    // Whatever the writer chooses here, the text must be only sign, digits and point, with no
    // exponent, "inf" or "nan".
    const std::string text = Real(value);
    EXPECT_EQ(RealTextLength(value), text.size()) << value;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_not_of("-0123456789."), std::string::npos) << value;
  }
  const std::string max = Real(std::numeric_limits<double>::max());
  EXPECT_EQ(max.size(), 311u);  // 1.797...e308 in full, and ".0"
  EXPECT_EQ(max.substr(0, 6), "179769");
  EXPECT_EQ(max.substr(309), ".0");
}

// Reals read from a file keep their value and stay reals; integers read
// past 32 bits keep their digits.
TEST_F(WriterTest, NumbersReadFromAFileKeepTheirValueAndKind) {
  // ExactRealTextLength and strtod are both checked against each text. Fractions keep all their
  // digits with no exponent, so 1e-30 is written out in full. Whole values inside 32 bits print
  // bare. Whole values past 32 bits get ".0" from the exact writer, while StreamWriteWholeNumber
  // prints bare digits. The literal 2^53 + 1 is already 2^53 as a double, so both writers print
  // ...992.
  const struct {
    double value;
    const char* exact;  // StreamWriteExactReal
    const char* whole;  // StreamWriteWholeNumber, for whole values
  } cases[] = {
      {0, "0", "0"},
      {0.5, "0.5", nullptr},
      {-40000.25, "-40000.25", nullptr},
      {1e-30, "0.000000000000000000000000000001", nullptr},
      {-1e-30, "-0.000000000000000000000000000001", nullptr},
      {1, "1", "1"},  // as PDF's integers: every reader takes it as the same number
      {2147483647, "2147483647", "2147483647"},
      {-2147483648.0, "-2147483648", "-2147483648"},
      {2147483648.0, "2147483648.0", "2147483648"},
      {-2147483649.0, "-2147483649.0", "-2147483649"},
      {5000000000.5, "5000000000.5", nullptr},
      {9007199254740993.0, "9007199254740992.0", "9007199254740992"},  // 2^53 + 1 as a double
      {1e19, "10000000000000000000.0", "10000000000000000000"},
      {1e20, "100000000000000000000.0", "100000000000000000000"},
      {3.4e38, "339999999999999996123846586046231871488.0", nullptr},
      {-3.4e38, "-339999999999999996123846586046231871488.0", nullptr},
      {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440.0", nullptr},
  };
  for (const auto& c : cases) {
    const std::string exact =
        Written([&](EngineStream* s) { return StreamWriteExactReal(s, c.value); });
    EXPECT_EQ(exact, c.exact) << c.value;
    EXPECT_EQ(ExactRealTextLength(c.value), exact.size()) << c.value;
    // EXPECT_EQ compares the doubles exactly, so the printed digits must read back to the very
    // same value.
    EXPECT_EQ(std::strtod(exact.c_str(), nullptr), c.value) << exact;
    // Only whole values have a StreamWriteWholeNumber expectation; fractional cases stop after the
    // exact writer.
    if (!c.whole) continue;
    const std::string whole =
        Written([&](EngineStream* s) { return StreamWriteWholeNumber(s, c.value); });
    EXPECT_EQ(whole, c.whole) << c.value;
    EXPECT_EQ(WholeNumberTextLength(c.value), whole.size()) << c.value;
  }
  const double max = std::numeric_limits<double>::max();
  // 312 is the sign, the 309 digits of the maximum double and ".0".
  EXPECT_EQ(Written([&](EngineStream* s) { return StreamWriteExactReal(s, -max); }).size(), 312u);
  EXPECT_EQ(ExactRealTextLength(-max), 312u);
}

TEST_F(WriterTest, RealLengthsMatchWhatIsWrittenOverASweep) {
  // Steps that are not decimal fractions reach every digit position.
  for (double value = -70000; value <= 70000; value += 1.37) {
    // ASSERT stops at the first mismatch, so one wrong length does not flood the output with the
    // tens of thousands of steps that follow.
    ASSERT_EQ(RealTextLength(value), Real(value).size()) << value;
  }
  // This range crosses the 0.0001 cut-off to "0" and the fourth-decimal truncation many times,
  // with and without a sign.
  for (double value = -3; value <= 3; value += 0.0000137) {
    ASSERT_EQ(RealTextLength(value), Real(value).size()) << value;
  }
}

TEST_F(WriterTest, IntegersAndTheirLengths) {
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},           {1, "1"},
      {-1, "-1"},         {9, "9"},
      {10, "10"},         {-10, "-10"},
      {99, "99"},         {100, "100"},
      {-999, "-999"},     {1000000000, "1000000000"},
      {-1000000000, "-1000000000"},
      {INT_MAX, "2147483647"},
      {INT_MIN, "-2147483648"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](EngineStream* s) { return StreamWriteInteger(s, c.value); }), c.text);
    EXPECT_EQ(IntegerTextLength(c.value), std::strlen(c.text)) << c.value;
    // Twelve bytes hold INT_MIN's eleven characters and the terminator; IntegerToText must return
    // the buffer it was given.
    char buffer[12];
    EXPECT_EQ(IntegerToText(c.value, buffer), buffer);
    EXPECT_STREQ(buffer, c.text);
  }
  char buffer[12];
  EXPECT_EQ(std::strlen(IntegerToText(INT_MIN, buffer)), 11u);
}

TEST_F(WriterTest, PaddedIntegersHaveTheirExactWidth) {
  const struct {
    uint32_t value;
    uint32_t width;
    const char* text;
  } cases[] = {
      {1234, 10, "0000001234"},
      {0, 10, "0000000000"},
      {0, 5, "00000"},
      {65535, 5, "65535"},
      {7, 1, "7"},
      {4294967295u, 10, "4294967295"},
  };
  for (const auto& c : cases) {
    // The result is zero-padded on the left to the width; a value that already fills the width,
    // such as 4294967295 at 10, gets no padding.
    EXPECT_EQ(Owned(IntegerToPaddedText(context, c.value, c.width)), c.text);
  }
}

TEST_F(WriterTest, HexAndStringWriters) {
  // Hex output is lower case and always full width: 0x0A0B gives "0a0b" and 0x05 gives "05".
  EXPECT_EQ(Written([](EngineStream* s) { return StreamWriteHex4(s, 0xBEEF); }), "beef");
  EXPECT_EQ(Written([](EngineStream* s) { return StreamWriteHex4(s, 0x0A0B); }), "0a0b");
  EXPECT_EQ(Written([](EngineStream* s) { return StreamWriteHexByte(s, 0xC3); }), "c3");
  EXPECT_EQ(Written([](EngineStream* s) { return StreamWriteHexByte(s, 0x05); }), "05");
  // StreamWriteString copies its text as it is, with delimiters and '#' unescaped.
  EXPECT_EQ(Written([](EngineStream* s) { return StreamWriteString(s, "a (b) /c#"); }),
            "a (b) /c#");
  EXPECT_EQ(Written([](EngineStream* s) { return StreamWriteString(s, ""); }), "");
}

TEST_F(WriterTest, BigEndianFieldsHaveTheirWidth) {
  const struct {
    uint32_t value;
    uint32_t width;
    std::string bytes;
  } cases[] = {
      {0x010203, 3, std::string("\x01\x02\x03", 3)},
      {0x010203, 5, "\x03"},
      {0x01020304, 4, "\x01\x02\x03\x04"},
      {0xAABBCCDD, 2, "\xcc\xdd"},
      {0xAABBCCDD, 3, "\xbb\xcc\xdd"},
      {0x1234, 1, "\x34"},
      {0x1234, 0, "\x34"},
      {0, 4, std::string(4, '\0')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](EngineStream* s) { return StreamWriteBigEndian(s, c.value, c.width); }),
              c.bytes)
        << std::hex << c.value << " width " << c.width;
  }
}

TEST_F(WriterTest, BitWriterPacksMostSignificantFirst) {
  const struct {
    std::vector<std::pair<uint32_t, uint32_t>> puts;  // value, bits
    std::string bytes;
    uint8_t pending;
    uint32_t freeBits;
  } cases[] = {
      {{{1, 1}, {5, 3}, {0x1F, 5}}, "\xdf", 0x80, 7},
      {{{1, 1}, {0x12345678, 32}, {0, 7}}, std::string("\x89\x1a\x2b\x3c\x00", 5), 0, 8},
      {{{0xDEADBEEF, 32}}, "\xde\xad\xbe\xef", 0, 8},
      {{{5, 3}, {0x1FFF, 13}}, "\xbf\xff", 0, 8},
      {{{0, 1}, {0, 1}, {1, 1}}, "", 0x20, 5},
      {{{3, 2}, {0xFFFFFFFF, 32}, {0, 2}}, "\xff\xff\xff\xff", 0xc0, 4},
  };
  for (const auto& c : cases) {
    // The empty state is pending 0 with all 8 bits free; the stream is filled in inside the
    // lambda, once Written has reset it.
    BitWriter writer{nullptr, 0, 8};
    const std::string bytes = Written([&](EngineStream* s) {
      writer.stream = s;
      for (const auto& [value, bits] : c.puts) BitWriterPut(&writer, value, bits);
      // BitWriterPut returns no count, so the lambda reports the stream size to satisfy Written's
      // check. Bits still pending are not in the stream and are checked separately below.
      return StreamGetSize(s);
    });
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(writer.pending, c.pending);
    EXPECT_EQ(writer.freeBits, c.freeBits);
  }
}

// The printable bytes a name keeps as they are.
constexpr const char* kPlainNameBytes =
    "!\"$&'*+,-.0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ\\^_`abcdefghijklmnopqrstuvwxyz|~";

TEST_F(WriterTest, NameEscapingOfEveryByte) {
  const std::set<char> plain(kPlainNameBytes, kPlainNameBytes + std::strlen(kPlainNameBytes));
  EXPECT_EQ(plain.size(), 83u);  // 94 printable bytes less the delimiters and #
  // Each byte must stay as it is if it is plain, and otherwise become '#' and two lower-case hex
  // digits.
  for (int byte = 0; byte < 256; ++byte) {
    const char text[2] = {static_cast<char>(byte), '\0'};
    char expected[4];
    if (plain.count(static_cast<char>(byte))) {
      std::snprintf(expected, sizeof expected, "%c", byte);
    } else {
      std::snprintf(expected, sizeof expected, "#%02x", byte);
    }
    // Byte 0 goes through NameEscapeBytes with an explicit length, because NameEscape reads a
    // NUL-terminated string and would see it as empty. For the same reason its length is not
    // checked with NameEscapedLength.
    const std::string escaped = byte == 0 ? Owned(NameEscapeBytes(context, text, 1))
                                          : Owned(NameEscape(context, text));
    EXPECT_EQ(escaped, expected) << byte;
    if (byte != 0) {
      EXPECT_EQ(NameEscapedLength(text), escaped.size()) << byte;
    }
  }
}

TEST_F(WriterTest, NameEscapingOfWholeNames) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"", ""},
      {"Name#1", "Name#231"},
      {"My Font", "My#20Font"},
      {"A/B", "A#2fB"},
      {"Caf\xe9", "Caf#e9"},
      {"%()<>[]{}/#", "#25#28#29#3c#3e#5b#5d#7b#7d#2f#23"},
      {"Tab\tEnd\x7f", "Tab#09End#7f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Owned(NameEscape(context, c.text)), c.escaped) << c.text;
    EXPECT_EQ(NameEscapedLength(c.text), std::strlen(c.escaped)) << c.text;
  }
}

TEST_F(WriterTest, LiteralEscaping) {
  const struct {
    std::string bytes;
    const char* escaped;
  } cases[] = {
      {std::string("a(b)\r\0", 6), "a\\(b\\)\\r\\000"},
      {"", ""},
      {"\\", "\\\\"},
      {"line\nnext", "line\\nnext"},
      {std::string("\0\0", 2), "\\000\\000"},
      {"\x01\t\x80\xff", "\x01\t\x80\xff"},
      {"((nested))", "\\(\\(nested\\)\\)"},
  };
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    const auto length = static_cast<int32_t>(c.bytes.size());
    EXPECT_EQ(Owned(LiteralEscape(context, bytes, length)), c.escaped);
    EXPECT_EQ(LiteralEscapedLength(bytes, length), std::strlen(c.escaped));
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>("a(b)\r");
  // Length 6 takes in the literal's terminating NUL: a, \(, b, \), \r and \000 come to 12
  // characters. Zero or negative lengths give an empty result.
  EXPECT_EQ(LiteralEscapedLength(bytes, 6), 12u);
  EXPECT_EQ(LiteralEscapedLength(bytes, 0), 0u);
  EXPECT_EQ(LiteralEscapedLength(bytes, -3), 0u);
  EXPECT_EQ(Owned(LiteralEscape(context, bytes, -3)), "");
}

TEST_F(WriterTest, LengthsMatchTheirWritersOverEveryByte) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  const auto* bytes = reinterpret_cast<const uint8_t*>(all.data());
  const std::string literal = Owned(LiteralEscape(context, bytes, 256));
  EXPECT_EQ(LiteralEscapedLength(bytes, 256), literal.size());
  EXPECT_EQ(literal.size(), 256u + 5 + 3);  // ( ) \ CR LF double, NUL becomes four

  const std::string name = all.substr(1);
  EXPECT_EQ(NameEscapedLength(name.c_str()), Owned(NameEscape(context, name.c_str())).size());
  const Atom atom = AtomFromString(context, name.c_str());
  // The interned atom must be written with the same escaping, and AtomEscapedLength must predict
  // its size.
  const std::string written = Written([&](EngineStream* s) { return StreamWriteName(s, atom); });
  EXPECT_EQ(AtomEscapedLength(context, atom), written.size());
  EXPECT_EQ(written.size(), 83u + 3 * 172);
}

TEST(ValueWidthTest, ByteAndBitWidths) {
  const struct {
    int32_t value;
    uint32_t bytes;
    uint32_t bits;
  } cases[] = {
      {0, 1, 0},         {1, 1, 1},          {2, 1, 2},          {3, 1, 2},
      {8, 1, 4},         {255, 1, 8},        {256, 2, 9},        {-5, 1, 0},
      {-1, 1, 0},        {INT_MIN, 1, 0},    {65535, 2, 16},     {65536, 3, 17},
      {16777215, 3, 24}, {16777216, 4, 25},  {INT_MAX, 4, 31},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValueByteWidth(c.value), c.bytes) << c.value;
    EXPECT_EQ(ValueBitWidth(c.value), c.bits) << c.value;
  }
}

// The code unit glibc's CP1252 gives a byte, or -1 where it has none.
int GlibcCp1252(uint8_t byte) {
  // Converts one byte to UTF-16BE, so a single code unit comes out as two bytes.
  iconv_t converter = iconv_open("UTF-16BE", "CP1252");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  char* inPointer = in;
  char* outPointer = reinterpret_cast<char*>(out);
  size_t inLeft = 1, outLeft = sizeof out;
  const size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  // outLeft is 2 only when exactly one code unit, two of the four bytes, was produced; a failed
  // call or any other size counts as unassigned.
  if (result == static_cast<size_t>(-1) || outLeft != 2) return -1;
  return out[0] << 8 | out[1];
}

TEST(CodePageTest, WinAnsiAgreesWithGlibcForEveryByte) {
  // These are the only bytes glibc may leave unassigned, and WinAnsiToUnicode must return each of
  // them unchanged.
  const std::set<int> unassigned = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
  for (int byte = 0; byte < 256; ++byte) {
    const int expected = GlibcCp1252(static_cast<uint8_t>(byte));
    if (expected < 0) {
      EXPECT_TRUE(unassigned.count(byte)) << std::hex << byte;
      EXPECT_EQ(WinAnsiToUnicode(static_cast<uint8_t>(byte)), byte) << std::hex << byte;
    } else {
      EXPECT_EQ(WinAnsiToUnicode(static_cast<uint8_t>(byte)), expected) << std::hex << byte;
    }
  }
  for (int byte : unassigned) EXPECT_EQ(WinAnsiToUnicode(static_cast<uint8_t>(byte)), byte);
  // Spot checks that still hold if the loop above is skipped for want of a converter.
  EXPECT_EQ(WinAnsiToUnicode(0x80), 0x20AC);
  EXPECT_EQ(WinAnsiToUnicode(0x9F), 0x0178);
  EXPECT_EQ(WinAnsiToUnicode(0xFF), 0x00FF);
}

TEST(CodePageTest, UnicodeToWinAnsiIsTheExactInverse) {
  // All 256 bytes must give distinct code units, and UnicodeToWinAnsi must undo each one. Every
  // unit outside that set, checked over all 65536, must give 0 and need Unicode.
  std::set<uint16_t> image;
  for (int byte = 0; byte < 256; ++byte) {
    const uint16_t unit = WinAnsiToUnicode(static_cast<uint8_t>(byte));
    image.insert(unit);
    EXPECT_EQ(UnicodeToWinAnsi(unit), byte) << std::hex << unit;
    EXPECT_EQ(NeedsUnicode(unit), 0) << std::hex << unit;
  }
  ASSERT_EQ(image.size(), 256u);
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    if (image.count(static_cast<uint16_t>(unit))) continue;
    ASSERT_EQ(UnicodeToWinAnsi(static_cast<uint16_t>(unit)), 0) << std::hex << unit;
    ASSERT_EQ(NeedsUnicode(static_cast<uint16_t>(unit)), 1) << std::hex << unit;
  }
  EXPECT_EQ(UnicodeToWinAnsi(0x20AC), 0x80);
  EXPECT_EQ(UnicodeToWinAnsi(0x0100), 0);
  EXPECT_EQ(NeedsUnicode(0x00FF), 0);
  EXPECT_EQ(NeedsUnicode(0x0080), 1);
}

TEST(CodePageTest, CharsetsMapToCodePages) {
  const struct {
    uint8_t charset;
    uint32_t codePage;
  } cases[] = {
      {0, 1252},   {1, 1252},   {2, 1252},   {77, 10000}, {128, 932},  {129, 949},
      {130, 1361}, {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258},
      {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250},
      {255, 1252},
  };
  // Charsets 0, 1, 2 and 255 all give 1252; the others each have their own code page in the table.
  for (const auto& c : cases) EXPECT_EQ(CharsetToCodePage(c.charset), c.codePage) << +c.charset;
  // The test expects the system charset to read as 0 where it runs.
  EXPECT_EQ(GetSystemCharset(), 0);
}

void ExpectMatrix(const Matrix& m, const float (&expected)[6]) {
  const float actual[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  // Floats are compared exactly, and the failing element's index is printed.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(actual[i], expected[i]) << "element " << i;
}

TEST(MatrixTest, ProductInRowVectorConvention) {
  // The product treats points as rows, so MatrixMultiply(A, B) is A·B. For scale × other: a = 2·1
  // + 0·3 = 2, c = 0·1 + 3·3 = 9, and e = 10·1 + 20·3 + 5 = 75. Swapping the operands gives a
  // different result.
  const Matrix scale = MatrixSet(2, 0, 0, 3, 10, 20);
  const Matrix other = MatrixSet(1, 2, 3, 4, 5, 6);
  ExpectMatrix(MatrixMultiply(scale, other), {2, 4, 9, 12, 75, 106});
  ExpectMatrix(MatrixMultiply(other, scale), {2, 6, 6, 12, 20, 38});
  ExpectMatrix(MatrixMultiply(MatrixSet(1, 0, 0, 1, 0, 0), other), {1, 2, 3, 4, 5, 6});

  // The sums are formed in double: in single precision the first element
  // would cancel to 0.
  ExpectMatrix(MatrixMultiply(MatrixSet(4097, -4096, 0, 1, 0, 0), MatrixSet(4097, 0, 4098, 1, 0, 0)),
               {1, -4096, 4098, 1, 0, 0});
}

TEST(MatrixTest, ProductMayBeStoredOverEitherOperand) {
  Matrix first = MatrixSet(2, 0, 0, 3, 10, 20);
  Matrix second = MatrixSet(1, 2, 3, 4, 5, 6);
  first = MatrixMultiply(first, second);
  ExpectMatrix(first, {2, 4, 9, 12, 75, 106});
  first = MatrixSet(2, 0, 0, 3, 10, 20);
  second = MatrixMultiply(first, second);
  ExpectMatrix(second, {2, 4, 9, 12, 75, 106});
  Matrix both = MatrixSet(1, 2, 3, 4, 5, 6);
  // Squaring works: the e element is 5·1 + 6·3 + 5 = 28, from the operand's own translation added
  // once more.
  both = MatrixMultiply(both, both);
  ExpectMatrix(both, {7, 10, 15, 22, 28, 40});
}

TEST(HelperTest, SetsAndSwaps) {
  // The arguments are taken in the order left, bottom, right, top.
  const Rect rect = RectSet(1.5, 2.5, 3.5, 4.5);
  EXPECT_EQ(rect.left, 1.5);
  EXPECT_EQ(rect.bottom, 2.5);
  EXPECT_EQ(rect.right, 3.5);
  EXPECT_EQ(rect.top, 4.5);
  uint32_t word = 0x01020304;
  // Both swaps change their argument in place.
  SwapBytes32(word);
  EXPECT_EQ(word, 0x04030201u);
  uint16_t half = 0xA1B2;
  SwapBytes16(half);
  EXPECT_EQ(half, 0xB2A1);
}

TEST(HelperTest, FindBytes) {
  // The buffer has embedded NULs, so it is built with an explicit length of 20. FindBytes returns
  // the first match index, and -1 for an empty pattern, no match or a pattern longer than the
  // buffer.
  const std::string buffer("xref\0startxref\0%%EOF", 20);
  const struct {
    std::string pattern;
    int32_t index;
  } cases[] = {
      {"", -1},
      {"xref", 0},
      {"startxref", 5},
      {std::string("\0%", 2), 14},
      {"%%EOF", 15},
      {"F", 19},
      {"trailer", -1},
      {buffer, 0},
      {buffer + "!", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindBytes(reinterpret_cast<const uint8_t*>(buffer.data()),
                        reinterpret_cast<const uint8_t*>(c.pattern.data()),
                        static_cast<uint32_t>(buffer.size()),
                        static_cast<uint32_t>(c.pattern.size())),
              c.index)
        << c.pattern;
  }
}

TEST(HelperTest, TrimBlanks) {
  const struct {
    const char* text;
    const char* trimmed;
  } cases[] = {
      {"  a b \t", "a b"}, {"\t\t ", ""},   {"", ""},         {"abc", "abc"},
      {" \tx", "x"},       {"x \t", "x"},   {"\nx\n", "\nx\n"},
  };
  for (const auto& c : cases) {
    std::string text(c.text);
    // TrimBlanks works in place and returns the same pointer. Only spaces and tabs are removed
    // from either end, and newlines stay.
    EXPECT_EQ(TrimBlanks(text.data()), text.data());
    EXPECT_STREQ(text.c_str(), c.trimmed) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace tavex
