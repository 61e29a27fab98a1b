// Streams as files hold them and other readers read them: no bytes under a
// decoding filter, and Flate data whose closing checksum is wrong or
// missing, decode when a page's content is read, on the document's thread
// and on the workers ahead of it alike; Flate data cut before its final
// block ends stays an error both ways.
#include "engine/core/filters/stream_decode.h"

#include <string>

#include "engine/core/document/document.h"
#include "engine/core/document/pages.h"
#include "engine/core/filters/deflate_ahead_detail.h"
// Reaches an internal header: the filters' own calls keep refusing no data.
#include "engine/core/filters/filters_detail.h"
#include "support/engine_fixture.h"
#include "support/save_workers.h"
#include "support/unusual_streams.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::StreamCase;

std::string Bytes(EngineStream* stream) {
  const char* data = reinterpret_cast<const char*>(StreamGetBuffer(stream));
  return data ? std::string(data, StreamGetSize(stream)) : std::string();
}

class StreamDecodeTest : public test::EngineTest {
 protected:
  // The case's stream as page 2's content, read after page 1's canvas has
  // handed page 2 to the workers; its plain bytes, or the code raised.
  struct Outcome {
    ErrorCode code;
    std::string plain;
  };
  Outcome ReadSecondPage(const StreamCase& c, uint32_t workers) {
    const test::SaveWorkers setting(workers);
    const std::string file = test::BuildPdf(test::PagesDocument({c, c}));
    EngineDocument* document =
        DocOpenMemory(context, file.data(), static_cast<uint32_t>(file.size()));
    Outcome outcome{0, ""};
    CosObject* stream = PageGetContentStream(document, 1, 0);
    outcome.code = RaisedBy(context, [&] {
      PageDecodeAhead(document, 0);
      PageDecodeContent(stream);
      outcome.plain = Bytes(CosStreamGetData(stream));
    });
    EXPECT_EQ(CosStreamIsFiltered(stream), outcome.code != 0);
    DocFree(document);
    return outcome;
  }

  // What the workers alone make of the case's Flate data: whether they
  // decoded it, and to what.
  bool DecodedByWorkers(const StreamCase& c, std::string* plain) {
    const test::SaveWorkers setting(4);
    const std::string file = test::BuildPdf(test::PagesDocument({c}));
    EngineDocument* document =
        DocOpenMemory(context, file.data(), static_cast<uint32_t>(file.size()));
    CosObject* stream = PageGetContentStream(document, 0, 0);
    InflateAheadSubmit(document, stream);
    EngineStream* decoded = InflateAheadTake(document, stream);
    if (decoded) *plain = Bytes(decoded);
    StreamClose(decoded);
    DocFree(document);
    return decoded != nullptr;
  }
};

TEST_F(StreamDecodeTest, StreamsOtherReadersReadDecodeWithAndWithoutWorkers) {
  for (const StreamCase& c : test::ReadableUnusualStreams()) {
    SCOPED_TRACE(c.name);
    for (uint32_t workers : {1u, 4u}) {
      const Outcome outcome = ReadSecondPage(c, workers);
      EXPECT_EQ(outcome.code, 0u) << std::hex << outcome.code << " with " << workers;
      EXPECT_TRUE(outcome.plain == c.plain) << "with " << workers;
    }
    // Data the workers take on (Flate alone, not empty) is decoded there,
    // not left for the reader to decode once more.
    if (c.entries == "/Filter /FlateDecode" && !c.data.empty()) {
      std::string plain;
      EXPECT_TRUE(DecodedByWorkers(c, &plain));
      EXPECT_TRUE(plain == c.plain);
    }
  }
}

TEST_F(StreamDecodeTest, FlateDataCutShortStaysAnErrorWithAndWithoutWorkers) {
  for (const StreamCase& c : test::BrokenFlateStreams()) {
    SCOPED_TRACE(c.name);
    for (uint32_t workers : {1u, 4u}) {
      EXPECT_EQ(ReadSecondPage(c, workers).code, err::kFlate) << "with " << workers;
    }
    std::string plain;
    EXPECT_FALSE(DecodedByWorkers(c, &plain));
  }
}

// Called on a stream of its own, the Flate decoder still refuses one that
// holds nothing; so does a filter the engine does not decode.
TEST_F(StreamDecodeTest, OnlyAFilesStreamDecodesNothingToNothing) {
  EngineStream* empty = StreamNewMemory(context, 0);
  EngineStream* destination = StreamNewMemory(context, 0);
  EXPECT_EQ(RaisedBy(context, [&] { FilterFlateDecode(empty, destination, 1, 1, 1, 8); }),
            err::kCosOther);
  EXPECT_EQ(RaisedBy(context,
                     [&] {
                       FilterDecode(context, AtomFromString(context, "FlateDecode"), {}, empty,
                                    destination);
                     }),
            err::kCosOther);
  StreamClose(destination);
  StreamClose(empty);
  const StreamCase runLength{"empty RunLength", "/Filter /RunLengthDecode", "", ""};
  EXPECT_EQ(ReadSecondPage(runLength, 1).code, err::kUnsupportedFilterDecode);
}

}  // namespace
}  // namespace tavex
