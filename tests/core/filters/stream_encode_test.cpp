// Compressing a stream's data puts FlateDecode in front of its filters and
// keeps each step's parameters with their step.
#include <string>

#include "engine/core/filters/stream_decode.h"
// Reaches an internal header: objects are parsed from text directly.
#include "engine/core/parse/lexer_detail.h"
#include "support/document_fixture.h"

namespace tavex {
namespace {

using test::WrittenText;

class StreamEncodeTest : public test::DocumentTest {
 protected:
  // A direct stream over data with the dictionary entries given as text.
  CosObject* Stream(const std::string& entries, const std::string& data) {
    CosObject* stream = CosNewStream(document, 0, 4);
    text = "<<" + entries + ">>";
    EngineStream* input = StreamOpenBuffer(context, text.data(), static_cast<uint32_t>(text.size()));
    Lexer lexer = LexerOpen(document, input);
    CosObject* dict = ParseObject(&lexer);
    StreamClose(input);
    for (uint32_t i = 0; i < dict->dict.count; ++i) {
      CosDictPut(stream, dict->dict.entries[i].key, CosCopy(document, dict->dict.entries[i].value));
    }
    CosFree(dict);
    StreamWrite(CosStreamGetData(stream), data.data(), static_cast<uint32_t>(data.size()));
    CosStreamUpdateFiltered(stream);
    return stream;
  }
  std::string Decoded(CosObject* stream) {
    EngineStream* decoded = CosStreamDecode(context, stream);
    std::string bytes(reinterpret_cast<char*>(StreamGetBuffer(decoded)), StreamGetSize(decoded));
    StreamClose(decoded);
    return bytes;
  }
  std::string text;
};

TEST_F(StreamEncodeTest, SharedArraysStayAsTheyAreAndParametersKeepTheirStep) {
  // Two streams share one Filter array and one DecodeParms array.
  CosObject* filters = CosNewArray(document, 1, 1);
  CosArrayAppend(filters, CosNewName(document, 0, Name("ASCIIHexDecode")));
  CosObject* params = CosNewArray(document, 1, 1);
  CosArrayAppend(params, CosGetNull(document));
  const std::string shared = "/Filter " + std::to_string(filters->number) + " 0 R/DecodeParms " +
                             std::to_string(params->number) + " 0 R";
  CosObject* first = Stream(shared, "616263>");
  CosObject* second = Stream(shared, "646566>");
  CosStreamFlateEncode(context, first);
  EXPECT_EQ(WrittenText(filters), "[ /ASCIIHexDecode]");
  EXPECT_EQ(WrittenText(params), "[ null]");
  EXPECT_EQ(Decoded(first), "abc");
  EXPECT_EQ(Decoded(second), "def");

  // One filter with its parameters in an array of one, and the other way
  // round: the parameters stay with the step the decoder gives them.
  const struct {
    std::string entries;
    const char* filter;
    const char* params;
  } cases[] = {
      {"/Filter/ASCIIHexDecode/DecodeParms[ null]", "[ /FlateDecode/ASCIIHexDecode]",
       "[ null null]"},
      {"/Filter/ASCIIHexDecode", "[ /FlateDecode/ASCIIHexDecode]", nullptr},
      {"/Filter[/ASCIIHexDecode]/DecodeParms<</Predictor 1>>", "[ /FlateDecode/ASCIIHexDecode]",
       "<</Predictor 1>>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    CosObject* stream = Stream(c.entries, "616263>");
    CosStreamFlateEncode(context, stream);
    EXPECT_EQ(WrittenText(CosDictGet(stream, Name("Filter"))), c.filter);
    if (c.params) {
      EXPECT_EQ(WrittenText(CosDictGet(stream, Name("DecodeParms"))), c.params);
    }
    EXPECT_EQ(Decoded(stream), "abc");
    CosFree(stream);
  }
  CosFree(first);
  CosFree(second);
}

}  // namespace
}  // namespace tavex
