/*
 * Exercises the DER encoders and decoders of the ASN.1 value types: integers, bit strings, times,
 * booleans, text strings, SET OF and SEQUENCE OF stacks, ANY and constructed octet strings.
 * Expected bytes are written as hex and compared after encoding, decoding or both, and failures
 * compare the raised engine code through the support helpers. Strings made with the fixture's
 * helpers are freed in TearDown, while values returned by decoders are freed by the test that
 * decoded them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/signing/asn1/asn1_types.h"
#include "signing/support/der_test_support.h"

namespace tavex {
namespace {

using test::AsBytes;
using test::Bytes;
using test::DecodeCode;
using test::EncodeToBytes;
using test::FromHex;
using test::RaisedBy;
using test::ToHex;

// Collects every string made through its helpers in strings_ and frees them after each test,
// before the base TearDown runs.
class Asn1TypesTest : public test::EngineTest {
 protected:
  // The flags are overwritten after the content is set, so a bit string's explicit unused-bit
  // count can be passed in through flags.
  Asn1String* MakeString(int type, const std::string& hex, int flags = 0) {
    Asn1String* string = Asn1StringNew(context, type);
    const Bytes bytes = FromHex(hex);
    Asn1StringSet(context, string, bytes.data(), static_cast<int>(bytes.size()));
    string->flags = flags;
    strings_.push_back(string);
    return string;
  }
  // Passes -1 instead of a length, for text given as a C string.
  Asn1String* MakeText(int type, const std::string& text) {
    Asn1String* string = Asn1StringNew(context, type);
    Asn1StringSet(context, string, text.c_str(), -1);
    strings_.push_back(string);
    return string;
  }
  void TearDown() override {
    for (Asn1String* string : strings_) Asn1StringFree(context, string);
    EngineTest::TearDown();
  }
  std::vector<Asn1String*> strings_;
};

// Free callback that lets DecodeCode release a decoded string.
void FreeString(EngineContext* context, Asn1String* string) { Asn1StringFree(context, string); }

TEST_F(Asn1TypesTest, IntegersKeepTheirMagnitude) {
  // Magnitude 0x80 has its top bit set, so the encoder puts a 00 byte in front to keep it
  // positive: length 2, content 00 80.
  EXPECT_EQ(ToHex(EncodeToBytes(Asn1IntegerEncode, MakeString(2, "80"))), "02020080");
  EXPECT_EQ(ToHex(EncodeToBytes(Asn1IntegerEncode, MakeString(2, "7f"))), "02017f");
  // An empty magnitude still encodes with one zero content byte.
  EXPECT_EQ(ToHex(EncodeToBytes(Asn1IntegerEncode, MakeString(2, ""))), "020100");
  const struct {
    const char* hex;
    const char* magnitude;
  } decoded[] = {{"02020080", "80"}, {"020100", "00"}, {"0201ff", "ff"}, {"02020001", "01"}};
  for (const auto& c : decoded) {
    const Bytes bytes = FromHex(c.hex);
    const uint8_t* in = bytes.data();
    Asn1String* integer = Asn1IntegerDecode(context, nullptr, &in, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(ToHex(integer->data, integer->length), c.magnitude) << c.hex;
    Asn1StringFree(context, integer);
  }
  Asn1String* integer = Asn1IntegerNew(context);
  strings_.push_back(integer);
  // 65537 is 0x010001, stored big-endian in three bytes.
  Asn1IntegerSet(context, integer, 65537);
  EXPECT_EQ(ToHex(integer->data, integer->length), "010001");
  EXPECT_EQ(Asn1IntegerGet(integer), 65537u);
  // Zero is held with no bytes at all, yet it encodes as 020100.
  Asn1IntegerSet(context, integer, 0);
  EXPECT_EQ(integer->length, 0);
  EXPECT_EQ(ToHex(EncodeToBytes(Asn1IntegerEncode, static_cast<const Asn1String*>(integer))),
            "020100");
  // Nine magnitude bytes are more than the getter returns; it gives 0xFFFFFFFF instead of any part
  // of the value.
  EXPECT_EQ(Asn1IntegerGet(MakeString(2, "010203040506070809")), 0x00000000FFFFFFFFull);
}

TEST_F(Asn1TypesTest, BitStringsCountUnusedBits) {
  // The trailing 00 byte is trimmed, and 0xA0 ends in five zero bits, which gives the unused count
  // 05.
  EXPECT_EQ(ToHex(EncodeToBytes(Asn1BitStringEncode, MakeString(3, "a000"))), "030205a0");
  // With kBitStringExplicitCount the low flag bits give the unused count, 3, and those bits are
  // cleared in the output, so ff is written as f8.
  EXPECT_EQ(ToHex(EncodeToBytes(Asn1BitStringEncode, MakeString(3, "ff", kBitStringExplicitCount | 3))),
            "030203f8");
  // All-zero content trims to nothing, and only the unused-count byte 00 remains.
  EXPECT_EQ(ToHex(EncodeToBytes(Asn1BitStringEncode, MakeString(3, "0000"))), "030100");
  const Bytes empty = FromHex("030100");
  const uint8_t* in = empty.data();
  Asn1String* bits = Asn1BitStringDecode(context, nullptr, &in, 3);
  EXPECT_EQ(bits->length, 0);
  // The decoder marks the count as read from the input by setting kBitStringExplicitCount, here
  // with a count of zero.
  EXPECT_EQ(bits->flags, kBitStringExplicitCount);
  Asn1StringFree(context, bits);
  // 0300 leaves no room for the unused-count byte, so decoding raises a length mismatch.
  EXPECT_EQ(DecodeCode(context, Asn1BitStringDecode, FromHex("0300"), FreeString),
            err::kAsn1LengthMismatch);
}

TEST_F(Asn1TypesTest, TimesAreChecked) {
  const struct {
    int type;
    const char* text;
    int valid;
  } cases[] = {
      {23, "991231235959Z", 1},   {23, "9912312359Z", 1},       {23, "991231235959", 1},
      {23, "991331235959Z", 0},   {23, "991231235959+1300", 0}, {23, "991231235959+0100", 1},
      {23, "991231235959Zx", 0},  {23, "991231235959.5Z", 0},   {23, "9912312359", 0},
      {24, "20201231235959+0100", 1}, {24, "20201231235959Z", 1}, {24, "2020123123", 0},
      {24, "20201231245959Z", 0},
  };
  // Per these cases, UTCTime (tag 23) accepts missing seconds and a missing Z but refuses month
  // 13, offset +1300, trailing text, fractions and a missing minute; GeneralizedTime (tag 24)
  // refuses hour 24.
  for (const auto& c : cases) {
    Asn1String* time = MakeText(c.type, c.text);
    const int valid = c.type == 23 ? Asn1UtcTimeCheck(time) : Asn1GeneralizedTimeCheck(time);
    EXPECT_EQ(valid, c.valid) << c.text;
    // A failing text is consumed and dropped without an error.
    const Bytes encoded = EncodeToBytes(Asn1TimeEncode, static_cast<const Asn1String*>(time));
    const uint8_t* in = encoded.data();
    Asn1String* back = Asn1TimeDecode(context, nullptr, &in, static_cast<int64_t>(encoded.size()));
    EXPECT_EQ(back != nullptr, c.valid == 1) << c.text;
    // Valid or not, the decoder moves past the whole element.
    EXPECT_EQ(in, encoded.data() + encoded.size());
    Asn1StringFree(context, back);
  }
  // Another tag is not consumed.
  const Bytes other = FromHex("040100");
  const uint8_t* in = other.data();
  EXPECT_EQ(Asn1TimeDecode(context, nullptr, &in, 3), nullptr);
  // Tag 04 is not a time, so the decoder returns null and leaves the input pointer where it was; a
  // zero-length input also gives null.
  EXPECT_EQ(in, other.data());
  EXPECT_EQ(Asn1TimeDecode(context, nullptr, &in, 0), nullptr);
}

TEST_F(Asn1TypesTest, BooleansAndMaskedStrings) {
  uint8_t value = 0;
  const Bytes boolean = FromHex("0101ff");
  const uint8_t* in = boolean.data();
  // The decoded byte is both returned and stored through the pointer.
  EXPECT_EQ(Asn1BooleanDecode(context, &value, &in, 3), 0xFF);
  EXPECT_EQ(value, 0xFF);
  EXPECT_EQ(RaisedBy(context, [&] {
              const Bytes bad = FromHex("0102ffff");
              const uint8_t* at = bad.data();
              // A boolean with two content bytes is refused as a length mismatch.
              Asn1BooleanDecode(context, nullptr, &at, 4);
            }),
            err::kAsn1LengthMismatch);
  // Tag 02 is an INTEGER, not a text type, so the text decoder refuses the header.
  EXPECT_EQ(DecodeCode(context, Asn1TextStringDecode, FromHex("020101"), FreeString),
            err::kAsn1BadHeader);
  const Bytes printable = FromHex("13024142");
  in = printable.data();
  Asn1String* text = Asn1TextStringDecode(context, nullptr, &in, 4);
  EXPECT_EQ(text->type, 19);
  // The decoder keeps the input tag 19, and EXPECT_STREQ relies on a NUL after the two content
  // bytes.
  EXPECT_STREQ(reinterpret_cast<char*>(text->data), "AB");
  EXPECT_EQ(ToHex(EncodeToBytes(Asn1TextStringEncode, static_cast<const Asn1String*>(text))),
            "13024142");
  Asn1StringFree(context, text);
}

TEST_F(Asn1TypesTest, SetOfIsSortedAndDecodedBack) {
  Asn1Stack* stack = Asn1StackNew(context);
  Asn1StackPush(stack, MakeString(4, "0100"));
  Asn1StackPush(stack, MakeString(4, "02"));
  Asn1StackPush(stack, MakeString(4, "01"));
  const auto encoder = Asn1ErasedEncode<Asn1String, Asn1OctetStringEncode>;
  // The null-output call only measures. A fourth argument of 1 sorts the elements by their
  // encodings, so 040101 and 040102 come before 04020100.
  const int size = Asn1SetOfEncode(stack, nullptr, encoder, 1, 0, kTagSet);
  Bytes bytes(static_cast<size_t>(size));
  uint8_t* out = bytes.data();
  Asn1SetOfEncode(stack, &out, encoder, 1, 0, kTagSet);
  EXPECT_EQ(ToHex(bytes), "310a040101040102" "04020100");
  out = bytes.data();
  // With 0 the push order stays (0100, 02, 01) under a SEQUENCE tag; the size is the same, so the
  // buffer is reused.
  Asn1SetOfEncode(stack, &out, encoder, 0, 0, kTagSequence);
  EXPECT_EQ(ToHex(bytes), "300a040201000401" "02040101");
  Asn1StackFree(stack);

  const auto decoder = Asn1ErasedDecode<Asn1String, Asn1OctetStringDecode>;
  const auto destructor = Asn1ErasedFree<Asn1String, Asn1StringFree>;
  Asn1Stack* back = Asn1SequenceOfUnpack(context, bytes.data(), size, decoder, destructor);
  ASSERT_EQ(Asn1StackCount(back), 3);
  // Element 2 of the unpacked SEQUENCE is the last one pushed, the octet string 01.
  EXPECT_EQ(static_cast<Asn1String*>(Asn1StackGet(back, 2))->data[0], 1);
  Asn1StackFreeAll(back, destructor);
  // Empty SET OF, class mismatch, content beyond the input.
  EXPECT_EQ(ToHex(EncodeToBytes<Asn1Stack>(
                [](const Asn1Stack* s, uint8_t** o) {
                  return Asn1SetOfEncode(s, o, Asn1ErasedEncode<Asn1String, Asn1OctetStringEncode>,
                                         1, 0, kTagSet);
                },
                stack = Asn1StackNew(context))),
            "3100");
  Asn1StackFree(stack);
  // Per these cases: a context-class header, a SET where a SEQUENCE is read, an outer length past
  // the input and an inner length past the outer one all raise errors, while a definite and an
  // indefinite length with end-of-contents both decode.
  const struct {
    const char* hex;
    ErrorCode code;
  } broken[] = {{"a0030401ff", err::kAsn1BadHeader},
                {"31030401ff", err::kAsn1BadTag},
                {"30050401ff", err::kAsn1LengthMismatch},
                {"300304020102", err::kAsn1LengthMismatch},
                {"3003040101", 0},
                {"30800401010000", 0}};
  for (const auto& c : broken) {
    const Bytes input = FromHex(c.hex);
    EXPECT_EQ(RaisedBy(context,
                       [&] {
                         Asn1StackFreeAll(Asn1SequenceOfUnpack(context, input.data(),
                                                               static_cast<int>(input.size()),
                                                               decoder, destructor),
                                          destructor);
                       }),
              c.code)
        << c.hex;
  }
}

TEST_F(Asn1TypesTest, AnyKeepsWhatItCannotDecode) {
  // Context-tagged, NULL, INTEGER, OID, BMPString and UTCTime elements must all re-encode byte for
  // byte.
  const char* kept[] = {"a003020105", "0500", "020100", "0603550403", "1e020041", "170d3939313233313233353935395a"};
  for (const char* hex : kept) {
    const Bytes bytes = FromHex(hex);
    const uint8_t* in = bytes.data();
    Asn1Any* any = Asn1AnyDecode(context, nullptr, &in, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(in, bytes.data() + bytes.size());
    EXPECT_EQ(ToHex(EncodeToBytes(Asn1AnyEncode, static_cast<const Asn1Any*>(any))), hex);
    // Asn1Dup copies through the given encoder and decoder pair, and the copy must encode the same
    // bytes.
    Asn1Any* copy = static_cast<Asn1Any*>(Asn1Dup(context, Asn1ErasedEncode<Asn1Any, Asn1AnyEncode>,
                                                  Asn1ErasedDecode<Asn1Any, Asn1AnyDecode>, any));
    EXPECT_EQ(ToHex(EncodeToBytes(Asn1AnyEncode, static_cast<const Asn1Any*>(copy))), hex);
    Asn1AnyFree(context, copy);
    Asn1AnyFree(context, any);
  }
}

TEST_F(Asn1TypesTest, ConstructedStringsAreJoinedAndNestingIsCapped) {
  // Segments, one of them constructed in turn, under definite and indefinite lengths.
  const struct {
    const char* hex;
    const char* joined;
  } cases[] = {{"240704024142040143", "414243"},
               {"248004024142248004014300000000", "414243"},
               {"2400", ""}};
  for (const auto& c : cases) {
    const Bytes bytes = FromHex(c.hex);
    const uint8_t* in = bytes.data();
    Asn1String* string = Asn1OctetStringDecode(context, nullptr, &in, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(ToHex(string->data, string->length), c.joined);
    EXPECT_EQ(in, bytes.data() + bytes.size());
    Asn1StringFree(context, string);
  }
  auto nested = [](int depth) {
    Bytes bytes = FromHex("040141");
    for (int n = 0; n < depth; ++n) {
      // Each level wraps the previous bytes in a 24 header with a one-byte length, which these
      // small depths never exceed.
      Bytes outer = {0x24, static_cast<uint8_t>(bytes.size())};
      outer.insert(outer.end(), bytes.begin(), bytes.end());
      bytes = outer;
    }
    return bytes;
  };
  // Eight levels of wrapping decode, and a ninth is refused as a bad header.
  EXPECT_EQ(DecodeCode(context, Asn1OctetStringDecode, nested(8), FreeString), 0u);
  EXPECT_EQ(DecodeCode(context, Asn1OctetStringDecode, nested(9), FreeString), err::kAsn1BadHeader);
  // A constructed octet string whose segment is an INTEGER is refused as a bad tag.
  EXPECT_EQ(DecodeCode(context, Asn1OctetStringDecode, FromHex("2403020141"), FreeString),
            err::kAsn1BadTag);
}

TEST_F(Asn1TypesTest, TruncatedInputsRaiseAndNeverReadBeyond) {
  const char* wholes[] = {"240704024142040143", "a003020105", "0603550403", "030205a0",
                          "170d3939313233313233353935395a", "3006040101040102"};
  for (const char* hex : wholes) {
    const Bytes whole = FromHex(hex);
    // Every proper prefix, the empty one included, must raise a nonzero code.
    for (size_t length = 0; length < whole.size(); ++length) {
      // An exact-size heap copy lets the sanitizers see any read past the end.
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(length));
      cut.shrink_to_fit();
      EXPECT_NE(DecodeCode(context, Asn1AnyDecode, cut,
                           [](EngineContext* c, Asn1Any* any) { Asn1AnyFree(c, any); }),
                0u)
          << hex << " cut to " << length;
    }
  }
}

}  // namespace
}  // namespace tavex
