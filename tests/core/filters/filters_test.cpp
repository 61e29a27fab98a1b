// Reaches an internal header: the filters are tested one by one, below the stream API.
#include "engine/core/filters/filters_detail.h"

#include <climits>
#include <string>
#include <vector>

#include "engine/core/base/atoms.h"
#include "support/counting_allocator.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

using test::RaisedBy;

// Packs codes most significant bit first, each with its own width.
std::string PackCodes(const std::vector<std::pair<uint32_t, uint32_t>>& codes) {
  std::string bytes;
  uint32_t bits = 0;
  uint32_t count = 0;
  for (const auto& [code, width] : codes) {
    bits = (bits << width) | code;
    count += width;
    while (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>(bits >> count));
    }
    bits &= (1u << count) - 1;
  }
  if (count > 0) bytes.push_back(static_cast<char>(bits << (8 - count)));
  return bytes;
}

// LZW codes with the widths an EarlyChange 1 encoder gives them: each code
// after the first since a clear defines one new entry.
std::string LzwCodes(const std::vector<uint32_t>& codes) {
  std::vector<std::pair<uint32_t, uint32_t>> packed;
  uint32_t nextFree = 258;
  bool first = true;
  for (uint32_t code : codes) {
    const uint32_t n = nextFree + 1;
    packed.push_back({code, n >= 2048 ? 12u : n >= 1024 ? 11u : n >= 512 ? 10u : 9u});
    if (code == 256) {
      nextFree = 258;
      first = true;
    } else if (code != 257) {
      if (!first && nextFree < 4095) ++nextFree;
      first = false;
    }
  }
  return PackCodes(packed);
}

// Sets only the predictor fields. earlyChange keeps its default.
FilterParams Predicted(int32_t predictor, int32_t colors, int32_t columns, int32_t bits) {
  FilterParams params;
  params.predictor = predictor;
  params.colors = colors;
  params.columns = columns;
  params.bitsPerComponent = bits;
  return params;
}

// Sets only earlyChange. No predictor fields are set.
FilterParams Early(int32_t earlyChange) {
  FilterParams params;
  params.earlyChange = earlyChange;
  return params;
}

class FiltersTest : public test::EngineTest {
 protected:
  // code is 0 when nothing was raised. bytes holds whatever reached the destination, even when a
  // code was raised.
  struct Result {
    ErrorCode code;
    std::string bytes;
  };

  // Decodes through the dispatcher with an output limit, kFilterOutputLimit by default. The output
  // is copied out before both streams are closed.
  Result Decode(const char* filter, const std::string& input, const FilterParams& params = {},
                uint32_t limit = kFilterOutputLimit) {
    EngineStream* source =
        StreamOpenBuffer(context, input.data(), static_cast<uint32_t>(input.size()));
    EngineStream* destination = StreamNewMemory(context, 0);
    const Atom name = AtomFromString(context, filter);
    Result result;
    result.code = RaisedBy(
        context, [&] { FilterDecodeWithLimit(context, name, params, source, destination, limit); });
    result.bytes = Contents(destination);
    StreamClose(source);
    StreamClose(destination);
    return result;
  }

  static std::string Contents(EngineStream* stream) {
    const char* data = reinterpret_cast<const char*>(StreamGetBuffer(stream));
    return data ? std::string(data, StreamGetSize(stream)) : std::string();
  }
};

// An odd hex digit at the end is padded with 0, so "414" gives 0x41 and 0x40, "A@". Whitespace is
// skipped by both filters, and each "z" stands for four zero bytes.
TEST_F(FiltersTest, AsciiFiltersFollowTheirEdgeRules) {
  const struct {
    const char* filter;
    std::string input;
    std::string output;
  } cases[] = {
      {"ASCIIHexDecode", "4142 43>", "ABC"},
      {"AHx", "414", std::string("A@")},
      {"AHx", "4\n1\t6a 6B>zz", "Ajk"},  // ">" ends the data, what follows is not read
      {"AHx", "41 4 >", "A@"},
      {"AHx", "  \r\n", ""},
      {"ASCII85Decode", "z", std::string(4, '\0')},
      {"A85", "z z\n", std::string(8, '\0')},
      {"A85", "87cURD_*#4DfTZ)~>", "Hello, World"},
      {"A85", "87cURD_*#4DfTZ)~", "Hello, World"},    // "~" alone ends the data
      {"A85", "87cU RD_*\t#4D\nfTZ", "Hello, Worl"},  // a last group of 4 gives 3 bytes
      {"A85", "87~>ignored", "H"},                    // a last group of 2 gives 1 byte
      {"A85", "s8W-!", "\xff\xff\xff\xff"},           // the largest group
      {"A85", "", ""},
  };
  for (const auto& c : cases) {
    const Result result = Decode(c.filter, c.input);
    EXPECT_EQ(result.code, 0u) << c.input;
    EXPECT_EQ(result.bytes, c.output) << c.input;
  }
}

// The source is seeked to 4, yet the decoder reads from offset 0 and leaves the position at 4
// afterwards.
TEST_F(FiltersTest, AsciiFiltersReadFromTheStartAndKeepThePosition) {
  const std::string input = "48656c6c6f>";
  EngineStream* source = StreamOpenBuffer(context, input.data(), 11);
  StreamSeek(source, 4);
  EngineStream* destination = StreamNewMemory(context, 0);
  FilterAsciiHexDecode(source, destination);
  EXPECT_EQ(Contents(destination), "Hello");
  EXPECT_EQ(StreamTell(source), 4u);
  StreamClose(destination);
  StreamClose(source);
}

// Even with the position at 5, all 9 bytes come through, including the NUL and 0xff bytes.
TEST_F(FiltersTest, CryptPassesTheWholeSourceThrough) {
  const std::string input("\0\x01\xfe\xff rest", 9);
  EngineStream* source = StreamOpenBuffer(context, input.data(), 9);
  StreamSeek(source, 5);
  EngineStream* destination = StreamNewMemory(context, 0);
  FilterDecode(context, AtomFromString(context, "Crypt"), FilterParams{}, source, destination);
  EXPECT_EQ(Contents(destination), input);
  StreamClose(destination);
  StreamClose(source);
}

TEST_F(FiltersTest, LzwDecodesHandMadeCodeSequences) {
  // The last code ends on a byte boundary with no end code after it.
  EXPECT_EQ(Decode("LZW", LzwCodes({256, 'A', 'B', 'C', 'D', 'E', 'F', 'G'})).bytes, "ABCDEFG");
  // A code equal to the next free one (the "KwKwK" case) and a clear inside
  // the data.
  EXPECT_EQ(Decode("LZW", LzwCodes({'a', 258, 259, 256, 'x', 'y', 258, 257, 'z'})).bytes,
            "aaaaaaxyxy");

  // 'a' then 258, 259, ... up to 4094: each code is the previous string plus
  // "a", so the table fills with runs of 1 to 3838 letters. Once full, code
  // 4094 keeps growing by one letter per use; any other previous code makes
  // it a plain entry again.
  std::vector<uint32_t> codes{256, 'a'};
  // expected counts letters: 1 for the first 'a'. Each code c from 258 to 4094 adds c - 256
  // letters, so code 258 adds 2 ("aa") and code 4094 adds 3838.
  uint64_t expected = 1;
  for (uint32_t code = 258; code <= 4094; ++code) {
    codes.push_back(code);
    expected += code - 256;
  }
  for (uint32_t length : {3838u, 3839u, 3840u}) {
    codes.push_back(4094);
    expected += length;
  }
  codes.insert(codes.end(), {'a', 300, 4094, 257});  // 1 + 44 + 2 letters ("a" + first of 300)
  expected += 1 + 44 + 2;
  // Every code in this run must decode to nothing but 'a', to exactly the letter count summed
  // above.
  const Result full = Decode("LZWDecode", LzwCodes(codes));
  EXPECT_EQ(full.code, 0u);
  EXPECT_EQ(full.bytes.size(), expected);
  EXPECT_EQ(full.bytes.find_first_not_of('a'), std::string::npos);
}

// The list includes both long and short names. Each must raise kUnsupportedFilterDecode, not a
// decode error.
TEST_F(FiltersTest, UnsupportedFiltersAreRefused) {
  for (const char* name : {"DCTDecode", "DCT", "RunLengthDecode", "RL", "CCITTFaxDecode", "CCF",
                           "JBIG2Decode", "JPGXDecode", "JPXDecode", "Standard"}) {
    EXPECT_EQ(Decode(name, "data").code, err::kUnsupportedFilterDecode) << name;
  }
}

TEST_F(FiltersTest, MalformedInputsRaiseTheirCodes) {
  // 40 deflated 'x' bytes, used for the cases that only test predictor parameters.
  const std::string flate = test::Deflated(std::string(40, 'x'));
  const struct {
    const char* label;
    const char* filter;
    std::string input;
    FilterParams params;
    ErrorCode code;
  } cases[] = {
      {"hex digit", "AHx", "41G2>", {}, err::kAsciiHex},
      {"hex second digit", "AHx", "4x", {}, err::kAsciiHex},
      {"hex NUL", "AHx", std::string("41\0", 3), {}, err::kAsciiHex},
      {"85 group above 2^32-1", "A85", "s8W-\"", {}, err::kAscii85},
      {"85 padded group above 2^32-1", "A85", "uuu~>", {}, err::kAscii85},
      {"85 z inside a group", "A85", "ab z", {}, err::kAscii85},
      {"85 character past u", "A85", "abcv", {}, err::kAscii85},
      {"lzw code past the table", "LZW", LzwCodes({256, 'a', 300}), {}, err::kUnfilteredStream},
      {"lzw next code after clear", "LZW", LzwCodes({256, 258}), {}, err::kUnfilteredStream},
      {"lzw next code at start", "LZW", LzwCodes({258}), {}, err::kUnfilteredStream},
      {"lzw EarlyChange 2", "LZW", LzwCodes({'a'}), Early(2), err::kUnfilteredStream},
      {"lzw EarlyChange -1", "LZW", LzwCodes({'a'}), Early(-1), err::kUnfilteredStream},
      {"lzw huge Columns", "LZW", LzwCodes({'a', 'b'}), Predicted(12, 1, INT_MAX, 8),
       err::kUnfilteredStream},
      {"flate without data", "FlateDecode", "", {}, err::kCosOther},
      {"flate predicted without data", "Fl", "", Predicted(12, 1, 1, 8), err::kCosOther},
      {"huge everything", "Fl", flate, Predicted(12, INT_MAX, INT_MAX, 16), err::kFlate},
      {"huge Columns", "Fl", flate, Predicted(2, 1, INT_MAX, 8), err::kFlate},
      {"huge Colors", "Fl", flate, Predicted(10, INT_MAX, 1, 8), err::kFlate},
      {"row beyond the data", "Fl", flate, Predicted(12, 1, 1 << 20, 8), err::kFlate},
      {"zero Columns", "Fl", flate, Predicted(12, 1, 0, 8), err::kFlate},
      {"negative Columns", "Fl", flate, Predicted(12, 1, -4, 8), err::kFlate},
      {"zero Colors", "Fl", flate, Predicted(12, 0, 4, 8), err::kFlate},
      {"negative Colors", "Fl", flate, Predicted(12, INT_MIN, 4, 8), err::kFlate},
      {"zero BitsPerComponent", "Fl", flate, Predicted(2, 1, 4, 0), err::kFlate},
      {"BitsPerComponent 17", "Fl", flate, Predicted(2, 1, 4, 17), err::kFlate},
      {"negative BitsPerComponent", "Fl", flate, Predicted(2, 1, 4, -8), err::kFlate},
  };
  // LZW errors raise kUnfilteredStream. Flate with no data raises kCosOther. Bad predictor
  // parameters on real Flate data raise kFlate.
  for (const auto& c : cases) {
    const Result result = Decode(c.filter, c.input, c.params);
    EXPECT_EQ(result.code, c.code) << c.label;
  }
  // Parameters are not looked at without a predictor.
  EXPECT_EQ(Decode("Fl", flate, Predicted(1, 0, -1, 99)).bytes, std::string(40, 'x'));
}

TEST_F(FiltersTest, OutputBeyondTheLimitRaisesTheFiltersCode) {
  // 'a' followed by codes 258 to 356 decodes to runs of 1 to 100 letters, 5050 bytes in all.
  std::vector<uint32_t> run{256, 'a'};  // 'a', 'aa', ... 100 letters: 5050 bytes
  for (uint32_t code = 258; code < 357; ++code) run.push_back(code);
  // Each row is a tag byte 0 followed by 100 bytes of the row's index. Predictor 12 with 100
  // columns gives 5000 bytes once the tags are removed.
  std::string rows;  // 50 rows of tag 0 and 100 bytes
  for (int i = 0; i < 50; ++i) rows += '\0' + std::string(100, static_cast<char>(i));
  const struct {
    const char* filter;
    std::string input;
    FilterParams params;
    uint32_t size;
    ErrorCode code;
  } cases[] = {
      {"FlateDecode", test::Deflated(std::string(5000, '\0')), {}, 5000, err::kFlate},
      {"FlateDecode", test::Deflated(rows), Predicted(12, 1, 100, 8), 5000, err::kFlate},
      {"LZWDecode", LzwCodes(run), {}, 5050, err::kUnfilteredStream},
      {"LZWDecode", LzwCodes(run), Predicted(3, 1, 50, 8), 5050, err::kUnfilteredStream},
      {"ASCII85Decode", "zzzz", {}, 16, err::kAscii85},
      {"ASCIIHexDecode", "414243", {}, 3, err::kAsciiHex},
  };
  // The limit counts bytes inclusively: output of exactly size bytes passes, and a limit one lower
  // raises the filter's own code.
  for (const auto& c : cases) {
    const Result fits = Decode(c.filter, c.input, c.params, c.size);
    EXPECT_EQ(fits.code, 0u) << c.filter;
    EXPECT_EQ(fits.bytes.size(), c.size) << c.filter;
    EXPECT_EQ(Decode(c.filter, c.input, c.params, c.size - 1).code, c.code) << c.filter;
  }
  // The default limit is 2^30 bytes.
  EXPECT_EQ(kFilterOutputLimit, 1u << 30);
}

// Generated input must either decode or raise that filter's own code, never any other code. The
// LZW decoder is run with several EarlyChange and predictor settings.
TEST_F(FiltersTest, GarbageRaisesOnlyTheFiltersOwnCode) {
  const struct {
    const char* filter;
    FilterParams params;
    ErrorCode code;
  } filters[] = {
      {"LZWDecode", {}, err::kUnfilteredStream},
      {"LZWDecode", Early(0), err::kUnfilteredStream},
      {"LZWDecode", Predicted(15, 3, 7, 8), err::kUnfilteredStream},
      {"LZWDecode", Predicted(2, 3, 5, 4), err::kUnfilteredStream},
      {"ASCII85Decode", {}, err::kAscii85},
      {"ASCIIHexDecode", {}, err::kAsciiHex},
  };
  uint32_t state = 2024;
  for (int round = 0; round < 300; ++round) {
    std::string input;
    // Input sizes go from 0 to 39 * 13 = 507 bytes.
    const int size = round % 40 * 13;
    for (int i = 0; i < size; ++i) {
      state = state * 1103515245 + 12345;
      // Mostly printable bytes, so the text filters get past their first byte.
      input += static_cast<char>(round % 2 ? 33 + (state >> 16) % 90 : state >> 24);
    }
    for (const auto& f : filters) {
      const ErrorCode code = Decode(f.filter, input, f.params).code;
      EXPECT_TRUE(code == 0 || code == f.code) << f.filter << " round " << round;
    }
  }
}

TEST_F(FiltersTest, FlateReaderGivesTheInflatedBytesOneByOne) {
  std::string data;
  // Output values from 0 to 250, in a pattern of 40000 bytes.
  for (int i = 0; i < 40000; ++i) data += static_cast<char>(i * 7 % 251);
  const std::string compressed = test::Deflated(data);
  EngineStream* source =
      StreamOpenBuffer(context, compressed.data(), static_cast<uint32_t>(compressed.size()));
  FlateReader reader;
  FlateReaderOpen(context, &reader, source);
  std::string out;
  // FlateReaderGetc returns each byte as a value from 0 to 255, and a negative value at the end.
  for (int c; (c = FlateReaderGetc(&reader)) >= 0;) out += static_cast<char>(c);
  EXPECT_EQ(out, data);
  // After the end it keeps returning -1, and it may be closed twice.
  EXPECT_EQ(FlateReaderGetc(&reader), -1);
  FlateReaderClose(&reader);
  FlateReaderClose(&reader);

  // A truncated stream raises once its input runs out, and the reader can
  // still be closed.
  EngineStream* cut =
      StreamOpenBuffer(context, compressed.data(), static_cast<uint32_t>(compressed.size() / 2));
  FlateReaderOpen(context, &reader, cut);
  // Reading to the end of half the compressed data raises kFlate once the input runs out.
  EXPECT_EQ(RaisedBy(context,
                     [&] {
                       while (FlateReaderGetc(&reader) >= 0) {
                       }
                     }),
            err::kFlate);
  FlateReaderClose(&reader);

  EngineStream* empty = StreamNewMemory(context, 0);
  // Opening on an empty stream raises kCosOther, and the reader is closed afterwards all the same.
  EXPECT_EQ(RaisedBy(context, [&] { FlateReaderOpen(context, &reader, empty); }), err::kCosOther);
  FlateReaderClose(&reader);
  for (EngineStream* stream : {source, cut, empty}) StreamClose(stream);
}

TEST_F(FiltersTest, FlateEncodeRoundTripsThroughTheDecoder) {
  const std::string text(50000, 'q');
  EngineStream* source = StreamOpenBuffer(context, text.data(), 50000);
  EngineStream* compressed = FlateEncode(source);
  // 50000 repeated bytes must compress to under 1000 bytes.
  EXPECT_LT(StreamGetSize(compressed), 1000u);
  EngineStream* decoded = StreamNewMemory(context, 0);
  // Predictor 1 with one column, one color and 8 bits, so decoding here applies no predictor.
  FilterFlateDecode(compressed, decoded, 1, 1, 1, 8);
  EXPECT_EQ(Contents(decoded), text);
  for (EngineStream* stream : {source, compressed, decoded}) StreamClose(stream);

  // Only memory data can be compressed.
  test::ScratchDir scratch;
  test::WriteFileBytes(scratch.File("data.bin"), "abc");
  EngineStream* file = StreamOpenFile(context, scratch.File("data.bin").c_str(), 0);
  // A stream opened from a file is refused with kCosOther.
  EXPECT_EQ(RaisedBy(context, [&] { FlateEncode(file); }), err::kCosOther);
  StreamClose(file);
}

}  // namespace
}  // namespace tavex

namespace tavex {
namespace {

// zlib allocates through the engine: a refused allocation anywhere in
// inflating or deflating is "Not Enough Memory", never a Flate error, and
// leaves nothing allocated.
TEST(FlateMemoryTest, RefusedAllocationsAreMemoryErrors) {
  const std::string text(20000, 'q');
  // Both paths are checked, decoding with predictor 12 and encoding. Each failAt value gets a
  // fresh counting context, and the loop stops at the first failAt for which the operation raises
  // nothing.
  for (const bool encode : {false, true}) {
    bool succeeded = false;
    for (uint64_t failAt = 1; !succeeded; ++failAt) {
      EngineContext* context = test::CreateCountingContext();
      EngineStream* source = StreamOpenBuffer(context, text.data(), 20000);
      // The compressed input is made before the allocator is armed, so only the operation under
      // test meets the refused allocation.
      EngineStream* compressed = FlateEncode(source);
      EngineStream* result = nullptr;
      test::FailAllocation(failAt);
      const ErrorCode code = RaisedBy(context, [&] {
        if (encode) {
          result = FlateEncode(source);
        } else {
          result = StreamNewMemory(context, 0);
          FilterFlateDecode(compressed, result, 12, 4, 1, 8);
        }
      });
      // Disarmed before cleanup, so closing the streams and destroying the context are not
      // refused.
      test::FailAllocation(0);
      ASSERT_TRUE(code == 0 || code == err::kNotEnoughMemory) << failAt << ": " << code;
      succeeded = code == 0;
      for (EngineStream* stream : {source, compressed, result}) StreamClose(stream);
      DestroyEngineContext(context);
      // After each failure point, every block allocated must have been freed.
      ASSERT_EQ(test::LiveBlocks(), 0) << failAt;
    }
  }
}

}  // namespace
}  // namespace tavex
