/*
 * Tests the low-level DER runtime against fixed byte strings. It covers writing and reading
 * identifier and length octets, the pointer stack and the growable buffer, and mapping object
 * identifiers to NIDs and back. It also covers framing a SEQUENCE through the cursor calls that
 * the structure decoders use: Asn1SequenceBegin, then Asn1SequenceAtEnd and Asn1DecodeMember in a
 * loop, then Asn1SequenceEnd. Failures surface as error codes caught by RaisedBy, and the framing
 * cases check how many octets each call consumed.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/signing/asn1/asn1.h"
#include "engine/signing/asn1/asn1_types.h"
#include "signing/support/der_test_support.h"

namespace tavex {
namespace {

using test::Bytes;
using test::FromHex;
using test::RaisedBy;
using test::ToHex;

class DerRuntimeTest : public test::EngineTest {};

// Eight bytes hold the largest header these cases produce; the hex covers only the octets
// Asn1PutLength actually wrote, measured by how far it moved out.
std::string LengthHex(int length) {
  uint8_t bytes[8];
  uint8_t* out = bytes;
  Asn1PutLength(&out, length);
  return ToHex(bytes, static_cast<size_t>(out - bytes));
}

// Here constructed is 0 for primitive, 1 for constructed and 2 for indefinite-length constructed,
// going by the expected octets below.
std::string HeaderHex(int constructed, int length, int tag, int classBits) {
  uint8_t bytes[16];
  uint8_t* out = bytes;
  Asn1PutHeader(&out, constructed, length, tag, classBits);
  return ToHex(bytes, static_cast<size_t>(out - bytes));
}

TEST(DerHeaderTest, WritesLengthsAndTags) {
  EXPECT_EQ(LengthHex(127), "7f");
  // 128 no longer fits the short form, so it becomes 0x81 followed by one length octet; 256 needs
  // two octets, 0x82 01 00.
  EXPECT_EQ(LengthHex(128), "8180");
  EXPECT_EQ(LengthHex(255), "81ff");
  EXPECT_EQ(LengthHex(256), "820100");
  EXPECT_EQ(LengthHex(65536), "83010000");
  // Tag 31 cannot share the identifier octet, so the octet becomes 1f and the number follows in
  // base 128: 200 = 1*128 + 72 gives 81 48.
  EXPECT_EQ(HeaderHex(0, 0, 31, 0), "1f1f00");
  EXPECT_EQ(HeaderHex(0, 0, 200, 0), "1f814800");
  EXPECT_EQ(HeaderHex(1, 3, 0, kAsn1ContextSpecific), "a003");
  EXPECT_EQ(HeaderHex(2, 0, 16, 0), "3080");
  // Sizes count header plus content: 200 content octets need 81 c8 as the length, so 1 + 2 + 200 =
  // 203. The indefinite form counts 2 header octets plus 2 end-of-contents octets, which gives 4.
  EXPECT_EQ(Asn1EncodedSize(1, 0, 16), 2);
  EXPECT_EQ(Asn1EncodedSize(0, 200, 4), 203);
  EXPECT_EQ(Asn1EncodedSize(2, 0, 16), 4);
}

TEST(DerHeaderTest, ReadsOrRefusesHeaders) {
  const struct {
    const char* hex;
    int flags;  // kAsn1Malformed when refused
    int64_t length;
    int tag;
  } cases[] = {
      {"0403010203", 0, 3, 4},
      {"3080", kAsn1Constructed | kAsn1Indefinite, 0, 16},
      {"048200050102030405", 0, 5, 4},
      {"1f814805", 0, 5, 200},
      {"04", kAsn1Malformed, 0, 0},                     // identifier is the last octet
      {"0489010203040506070809", kAsn1Malformed, 0, 0},  // nine length octets
      {"04848000000000", kAsn1Malformed, 0, 0},          // above 0x7FFFFFFF
      {"0488000000010000000000", kAsn1Malformed, 0, 0},  // significant octet beyond four
      {"0482", kAsn1Malformed, 0, 0},                    // length octets cut off
      {"1f81", kAsn1Malformed, 0, 0},                    // tag cut off
      {"1fffffffff7f00", kAsn1Malformed, 0, 0},          // tag number too large
      {"", kAsn1Malformed, 0, 0},
  };
  for (const auto& c : cases) {
    const Bytes bytes = FromHex(c.hex);
    const uint8_t* in = bytes.data();
    int64_t length = 0;
    int tag = 0;
    int classBits = 0;
    const int flags = Asn1GetHeader(&in, &length, &tag, &classBits, static_cast<int64_t>(bytes.size()));
    SCOPED_TRACE(c.hex);
    // For refused headers only the malformed bit is checked; the length, tag and class outputs are
    // left unchecked.
    if (c.flags == kAsn1Malformed) {
      EXPECT_TRUE(flags & kAsn1Malformed);
      continue;
    }
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(tag, c.tag);
  }
}

// Traces [0,1,2,3], then remove index 1 to get [0,2,3], then pop to get [0,2], then insert at 10
// to append and get [0,2,3], then insert at 0 to get [1,0,2,3].
TEST_F(DerRuntimeTest, StackInsertsRemovesAndGrows) {
  Asn1Stack* stack = Asn1StackNew(context);
  int items[4] = {0, 1, 2, 3};
  for (int& item : items) Asn1StackPush(stack, &item);
  // Four pushes leave room for eight entries.
  EXPECT_EQ(stack->capacity, 8);
  EXPECT_EQ(Asn1StackRemove(stack, 1), &items[1]);
  EXPECT_EQ(Asn1StackGet(stack, 1), &items[2]);
  EXPECT_EQ(Asn1StackPop(stack), &items[3]);
  EXPECT_EQ(Asn1StackCount(stack), 2);
  // An index past the end appends instead of failing.
  Asn1StackInsert(stack, 10, &items[3]);
  EXPECT_EQ(Asn1StackGet(stack, 2), &items[3]);
  Asn1StackInsert(stack, 0, &items[1]);
  EXPECT_EQ(Asn1StackGet(stack, 0), &items[1]);
  // Index 4 equals the count, so Get returns null. A negative index in Remove and a null stack in
  // Count also return sentinels instead of failing.
  EXPECT_EQ(Asn1StackGet(stack, 4), nullptr);
  EXPECT_EQ(Asn1StackRemove(stack, -1), nullptr);
  EXPECT_EQ(Asn1StackCount(nullptr), -1);
  Asn1StackFree(stack);
}

TEST_F(DerRuntimeTest, BufferRunsAThirdAhead) {
  Asn1Buffer* buffer = Asn1BufferNew(context);
  // Asking for 10 bytes reserves 17.
  EXPECT_EQ(Asn1BufferSetLength(buffer, 10), 10);
  EXPECT_EQ(buffer->capacity, 17);
  buffer->data[0] = 0xAB;
  // Shrinking to 2 and regrowing to 12 stays inside the 17 already reserved, so byte 0 survives
  // and the re-added bytes come back as zero.
  Asn1BufferSetLength(buffer, 2);
  Asn1BufferSetLength(buffer, 12);
  EXPECT_EQ(buffer->data[0], 0xAB);
  EXPECT_EQ(buffer->data[5], 0);  // added within the capacity: zero-filled
  // Growing to 100 exceeds the capacity of 17, and the first byte must still carry over.
  Asn1BufferSetLength(buffer, 100);
  EXPECT_EQ(buffer->data[0], 0xAB);
  Asn1BufferFree(buffer);
}

TEST_F(DerRuntimeTest, MapsObjectIdentifiersAndNumbers) {
  Asn1Object* sha1Rsa = Asn1ObjFromNid(context, 16);
  ASSERT_NE(sha1Rsa, nullptr);
  EXPECT_EQ(ToHex(sha1Rsa->data, sha1Rsa->length), "2a864886f70d010105");
  Asn1ObjFree(context, sha1Rsa);
  const struct {
    const char* hex;
    Nid nid;
  } cases[] = {
      {"2b0e03021d", 16},         {"2b0e03021a", 5},     {"2a864886f70d010c0a0102", 112},
      {"550403", 121},            {"550448", 137},       {"2a864886f70d010c0103", 103},
      {"2a864886f70d010501", 41}, {"2a864886f70d010109", 0},  // unknown arc under a known prefix
      {"2a864886f70d0107", 0},
  };
  for (const auto& c : cases) {
    Bytes bytes = FromHex(c.hex);
    const Asn1Object object{bytes.data(), static_cast<int>(bytes.size())};
    EXPECT_EQ(Asn1NidFromObj(&object), c.nid) << c.hex;
    // NID 0 has no object. Both "2b0e03021d" and the encoding checked above map to NID 16, and the
    // reverse lookup yields only the latter, so round-tripping these two would fail.
    if (c.nid == 0 || c.nid == 16) continue;
    Asn1Object* back = Asn1ObjFromNid(context, c.nid);
    EXPECT_EQ(ToHex(back->data, back->length), c.hex);
    Asn1ObjFree(context, back);
  }
  EXPECT_EQ(Asn1ObjFromNid(context, 0), nullptr);
  // An unknown NID yields null, and a null object maps to NID 0.
  EXPECT_EQ(Asn1ObjFromNid(context, 200), nullptr);
  EXPECT_EQ(Asn1NidFromObj(nullptr), 0);
}

// Decodes a SEQUENCE of at most two OCTET STRINGs, as the structure codecs
// do.
ErrorCode DecodeSequenceOfStrings(EngineContext* context, const Bytes& bytes, int* members,
                                  size_t* consumed) {
  return RaisedBy(context, [&] {
    const uint8_t* in = bytes.data();
    int64_t available = static_cast<int64_t>(bytes.size());
    Asn1Cursor cursor;
    Asn1SequenceBegin(context, &cursor, in, &available);
    *members = 0;
    // The loop stops after two members even if the SEQUENCE holds more. Anything left over is then
    // judged by Asn1SequenceEnd.
    while (*members < 2 && !Asn1SequenceAtEnd(&cursor)) {
      Asn1String* member = Asn1DecodeMember(&cursor, [&](const uint8_t** at, int64_t left) {
        return Asn1OctetStringDecode(context, nullptr, at, left);
      });
      Asn1StringFree(context, member);
      ++*members;
    }
    // Asn1SequenceEnd moves in past the whole element, including 00 00 for an indefinite length: 2
    // header octets + 3 + 3 + 2 gives 10 consumed.
    Asn1SequenceEnd(context, &cursor, &in);
    *consumed = static_cast<size_t>(in - bytes.data());
  });
}

TEST_F(DerRuntimeTest, FramesSequences) {
  const struct {
    const char* hex;
    ErrorCode code;
    int members;
    size_t consumed;
  } cases[] = {
      {"30060401010401027777", 0, 2, 8},
      {"308004010104010200007777", 0, 2, 10},  // indefinite, closed by 00 00
      {"30070401010401020000", err::kAsn1Other, 0, 0},  // one octet left over (read as a member)
      {"3007040101040102", err::kAsn1LengthMismatch, 0, 0},
      {"3180", err::kAsn1BadTag, 0, 0},
      {"30", err::kAsn1BadHeader, 0, 0},
      {"30800401010401", err::kAsn1LengthMismatch, 0, 0},  // member cut off, no end-of-contents
      {"3080040101", 0, 1, 5},  // end of input stands for the end-of-contents octets
  };
  for (const auto& c : cases) {
    int members = 0;
    size_t consumed = 0;
    const ErrorCode code = DecodeSequenceOfStrings(context, FromHex(c.hex), &members, &consumed);
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(code, c.code);
    if (c.code != 0) continue;
    EXPECT_EQ(members, c.members);
    EXPECT_EQ(consumed, c.consumed);
  }
}

}  // namespace
}  // namespace tavex
