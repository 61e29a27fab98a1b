// Filter decoding checked against data encoded by tools outside the engine:
// Python's zlib and base64, Ghostscript's LZWEncode and ASCII85Encode, and
// qpdf's cross-reference and object streams. The fixtures are made at test
// time by tests/fixtures/filters/make_fixtures.py.
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>

#include <zlib.h>

#include "engine/core/base/atoms.h"
// Reaches an internal header: the filters are tested one by one, below the stream API.
#include "engine/core/filters/filters_detail.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::ReadFileBytes;

bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Copies the stream's whole buffer, StreamGetSize bytes, into a string. A null buffer gives an
// empty string, so the string is never built from a null pointer.
std::string Contents(EngineStream* stream) {
  const char* data = reinterpret_cast<const char*>(StreamGetBuffer(stream));
  return data ? std::string(data, StreamGetSize(stream)) : std::string();
}

class FilterReferenceTest : public test::EngineTest {
 protected:
  // Runs once for the whole suite. If any of the three tools is missing it returns with fixtures_
  // still null, and SetUp then skips every test. The script gets the scratch directory as its only
  // argument, with both paths in single quotes for the shell. made_ records whether the script
  // exited with status zero.
  static void SetUpTestSuite() {
    if (!HaveTool("python3") || !HaveTool("gs") || !HaveTool("qpdf")) return;
    fixtures_ = new test::ScratchDir();
    const std::string command = std::string("python3 '") + VANTREL_SOURCE_DIR +
                                "/tests/fixtures/filters/make_fixtures.py' '" + fixtures_->path() +
                                "'";
    made_ = std::system(command.c_str()) == 0;
  }
  // Runs after the last test, so the fixtures made by SetUpTestSuite stay in place for all of
  // them.
  static void TearDownTestSuite() {
    delete fixtures_;
    fixtures_ = nullptr;
  }
  // The checks run in this order: a missing tool skips the test, a failed script fails it, and
  // only a test that gets past both runs the base fixture's setup.
  void SetUp() override {
    if (!fixtures_) GTEST_SKIP() << "python3, gs and qpdf are needed to make the fixtures";
    ASSERT_TRUE(made_) << "making the fixtures failed";
    test::EngineTest::SetUp();
  }

  // Reads a whole fixture file, by its name, from the suite's scratch directory.
  static std::string Fixture(const std::string& name) {
    return ReadFileBytes(fixtures_->File(name));
  }

  // Shared by every test in the suite. It is null when the tools were missing, and it is also
  // where later tests write their own scratch files.
  static test::ScratchDir* fixtures_;
  static bool made_;
};

// Static members start out empty. SetUpTestSuite sets them only when all three tools are found.
test::ScratchDir* FilterReferenceTest::fixtures_ = nullptr;
bool FilterReferenceTest::made_ = false;

// Decoded output compared by size and first difference, not dumped whole.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  // at ends as the length of the common prefix. For "abc" against "abd" it is 2. When one string
  // is a prefix of the other, it is the shorter size.
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  return ::testing::AssertionFailure()
         << got.size() << " bytes instead of " << expected.size() << ", first difference at " << at;
}

// Each whitespace-separated record in cases.txt holds a case name, a filter name, then five
// integers, read into predictor, colors, columns, bitsPerComponent and earlyChange in that order.
// The loop stops at the end of the file or at the first record that fails to parse.
TEST_F(FilterReferenceTest, EveryReferenceCaseDecodes) {
  std::istringstream cases(Fixture("cases.txt"));
  std::string name, filter;
  FilterParams params;
  int count = 0;
  while (cases >> name >> filter >> params.predictor >> params.colors >> params.columns >>
         params.bitsPerComponent >> params.earlyChange) {
    SCOPED_TRACE(name);
    ++count;
    const std::string input = Fixture(name + ".in");
    const std::string expected = Fixture(name + ".out");
    // One source stream serves both decodes of the case, and the second decode must give the same
    // bytes from it.
    EngineStream* source =
        StreamOpenBuffer(context, input.data(), static_cast<uint32_t>(input.size()));

    // Through the dispatcher by name...
    EngineStream* byName = StreamNewMemory(context, 0);
    // RaisedBy runs the lambda and returns the error code raised inside it, or 0 when nothing was
    // raised.
    EXPECT_EQ(RaisedBy(context,
                       [&] {
                         FilterDecode(context, AtomFromString(context, filter.c_str()), params,
                                      source, byName);
                       }),
              0u);
    EXPECT_TRUE(SameBytes(Contents(byName), expected));

    // ...and through the filter's own entry point.
    EngineStream* direct = StreamNewMemory(context, 0);
    EXPECT_EQ(RaisedBy(context,
                       [&] {
                         // Chooses the entry point by prefix: find(...) == 0 means the filter name
                         // starts with it. "Fl" covers FlateDecode and its short name, and "LZW"
                         // covers LZW and LZWDecode. Any other filter name falls through to the
                         // ASCIIHex decoder.
                         if (filter.find("Fl") == 0) {
                           FilterFlateDecode(source, direct, params.predictor, params.columns,
                                             params.colors, params.bitsPerComponent);
                         } else if (filter.find("LZW") == 0) {
                           FilterLzwDecode(source, direct, params.predictor, params.columns,
                                           params.colors, params.bitsPerComponent,
                                           params.earlyChange);
                         } else if (filter.find("A85") == 0 || filter.find("ASCII85") == 0) {
                           FilterAscii85Decode(source, direct);
                         } else {
                           FilterAsciiHexDecode(source, direct);
                         }
                       }),
              0u);
    EXPECT_TRUE(SameBytes(Contents(direct), expected));
    // All three streams are closed before the next case opens its own.
    for (EngineStream* stream : {source, byName, direct}) StreamClose(stream);
  }
  // Checks that the case list was actually read. A missing or truncated cases.txt would otherwise
  // let the loop pass without checking anything.
  EXPECT_GE(count, 30);
}

// Each broken fixture is decoded twice: with default parameters, and with predictor 12 over 25
// columns. Both times the code raised must be kFlate and no other.
TEST_F(FilterReferenceTest, BrokenFlateDataRaisesFlate) {
  FilterParams predicted;
  predicted.predictor = 12;
  predicted.columns = 25;
  const char* files[] = {"bad_flate_truncated", "bad_flate_predicted_truncated",
                         "bad_flate_dictionary", "bad_flate_corrupt"};
  for (const char* file : files) {
    const std::string input = Fixture(std::string(file) + ".in");
    for (const FilterParams& params : {FilterParams{}, predicted}) {
      EngineStream* source =
          StreamOpenBuffer(context, input.data(), static_cast<uint32_t>(input.size()));
      EngineStream* destination = StreamNewMemory(context, 0);
      EXPECT_EQ(RaisedBy(context,
                         [&] {
                           FilterDecode(context, AtomFromString(context, "FlateDecode"), params,
                                        source, destination);
                         }),
                err::kFlate)
          << file << " predictor " << params.predictor;
      StreamClose(source);
      StreamClose(destination);
    }
  }
}

// The inputs are empty data, one byte, a 100000-byte run, 70000 generated bytes and a fixture made
// by qpdf. The engine compresses each, and Python's zlib must inflate it back to the same bytes.
TEST_F(FilterReferenceTest, FlateEncodeOutputInflatesWithPythonZlib) {
  std::string noise;
  uint32_t state = 12345;
  for (int i = 0; i < 70000; ++i) {
    state = state * 1103515245 + 12345;
    // The cast keeps the low 8 of the up to 9 bits left after the shift.
    noise += static_cast<char>(state >> 23);
  }
  const std::string inputs[] = {"", "x", std::string(100000, 'z'), noise, Fixture("qpdf_xref.out")};
  int index = 0;
  for (const std::string& input : inputs) {
    EngineStream* source =
        StreamOpenBuffer(context, input.data(), static_cast<uint32_t>(input.size()));
    EngineStream* compressed = FlateEncode(source);
    // Files are numbered encoded0, encoded1 and so on, so each input gets its own pair of .z and
    // .raw files.
    const std::string stem = fixtures_->File("encoded" + std::to_string(index++));
    test::WriteFileBytes(stem + ".z", Contents(compressed));
    test::WriteFileBytes(stem + ".raw", input);
    StreamClose(compressed);
    StreamClose(source);
    // sys.exit(True) exits with status 1 when the inflated bytes differ, and sys.exit(False) exits
    // with 0 when they match. A zlib error makes Python exit with a nonzero status.
    const std::string check = "python3 -c \"import sys, zlib; sys.exit(zlib.decompress(open('" +
                              stem + ".z', 'rb').read()) != open('" + stem +
                              ".raw', 'rb').read())\"";
    EXPECT_EQ(std::system(check.c_str()), 0) << input.size() << " bytes";
  }
}

// Bytes of a linear congruential generator from state, which goes on.
std::string Noise(uint32_t& state, size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) {
    // The mask keeps 31 bits of state. The byte taken is bits 16 to 23. state is passed by
    // reference, so successive calls continue one sequence.
    state = (state * 1103515245u + 12345u) & 0x7fffffffu;
    bytes += static_cast<char>(state >> 16);
  }
  return bytes;
}

// What qpdf says reading stream object 4 of a file, and the data it gives.
std::pair<std::string, std::string> QpdfReads(const std::string& folder, const std::string& name,
                                              const std::string& flate) {
  // Builds a one-page document whose object 4 is a FlateDecode stream holding the given bytes, and
  // writes it under folder. qpdf prints that stream's decoded data on standard output, and its
  // standard error goes to a file next to the document. The pair returned is that error text, then
  // the decoded data.
  test::PdfBuild build = test::OnePageDocument("");
  build.objects.push_back({4, test::StreamBody("/Filter/FlateDecode", flate)});
  const std::string path = test::WriteFixture(folder, name, test::BuildPdf(build));
  const std::string data = test::RunCommand("qpdf --show-object=4 --filtered-stream-data " + path +
                                            " 2>" + path + ".err");
  return {ReadFileBytes(path + ".err"), data};
}

TEST_F(FilterReferenceTest, QpdfReadsFlateEncodeOutputWithoutAWarning) {
  // Noise, a long blank run and noise again: zlib's own layout of these
  // bytes ends qpdf's first 10240-byte piece of input exactly where its
  // second 65536-byte output buffer fills.
  uint32_t state = 1;
  std::string input = Noise(state, 2000);
  input += std::string(121297, '\0');
  input += Noise(state, 30000);
  // zlib's compress2 at the default level gives the reference layout. The buffer is sized by
  // compressBound, then shrunk to the size actually written.
  std::string plain(compressBound(static_cast<uLong>(input.size())), '\0');
  uLongf plainSize = static_cast<uLongf>(plain.size());
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(plain.data()), &plainSize,
                      reinterpret_cast<const Bytef*>(input.data()), static_cast<uLong>(input.size()),
                      Z_DEFAULT_COMPRESSION),
            Z_OK);
  plain.resize(plainSize);
  // Plain zlib output of this input must be the layout the detail-level check flags.
  EXPECT_TRUE(FlateStallsPiecewiseReader(reinterpret_cast<const uint8_t*>(plain.data()),
                                         static_cast<uint32_t>(plain.size())));
  const auto [plainWarning, plainData] = QpdfReads(fixtures_->path(), "plain.pdf", plain);
  // qpdf still decodes the plain layout correctly, but it prints this warning.
  EXPECT_NE(plainWarning.find("input stream is complete but output may still be valid"),
            std::string::npos)
      << plainWarning;
  EXPECT_EQ(plainData, input);

  // The engine's encoder, given the same input, must give a layout the check does not flag. qpdf
  // must then read it with empty error output and give back the same data.
  EngineStream* source = StreamOpenBuffer(context, input.data(), static_cast<uint32_t>(input.size()));
  EngineStream* compressed = FlateEncode(source);
  const std::string encoded = Contents(compressed);
  StreamClose(compressed);
  StreamClose(source);
  EXPECT_FALSE(FlateStallsPiecewiseReader(reinterpret_cast<const uint8_t*>(encoded.data()),
                                          static_cast<uint32_t>(encoded.size())));
  const auto [warning, data] = QpdfReads(fixtures_->path(), "engine.pdf", encoded);
  EXPECT_EQ(warning, "");
  EXPECT_EQ(data, input);

  // Data under one output buffer or in one input piece keeps zlib's layout.
  for (const std::string& small : {std::string(65535, 'a'), Noise(state, 5000)}) {
    EngineStream* in = StreamOpenBuffer(context, small.data(), static_cast<uint32_t>(small.size()));
    EngineStream* out = FlateEncode(in);
    std::string expected(compressBound(static_cast<uLong>(small.size())), '\0');
    uLongf expectedSize = static_cast<uLongf>(expected.size());
    compress2(reinterpret_cast<Bytef*>(expected.data()), &expectedSize,
              reinterpret_cast<const Bytef*>(small.data()), static_cast<uLong>(small.size()),
              Z_DEFAULT_COMPRESSION);
    expected.resize(expectedSize);
    EXPECT_EQ(Contents(out), expected);
    StreamClose(out);
    StreamClose(in);
  }
}

}  // namespace
}  // namespace tavex
