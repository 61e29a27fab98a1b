// OpenSSL as the oracle: it reads what the engine writes, makes fixtures the
// engine reads, and makes BER with indefinite lengths.
#include <gtest/gtest.h>

#include <string>

#include "engine/signing/asn1/asn1_types.h"
#include "engine/signing/x509/x509.h"
#include "signing/support/der_test_support.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

using test::Bytes;
using test::EncodeToBytes;
using test::FromHex;
using test::RunCommand;
using test::ToHex;

// Each test gets its own ScratchDir for the files OpenSSL reads and writes. The engine context
// comes from test::EngineTest.
class DerOpenSslTest : public test::EngineTest {
 protected:
  test::ScratchDir scratch;
};

// Runs asn1parse -genstr to turn a spec into DER. The file name is fixed, so each call overwrites
// the last fixture. A nonzero exit fails the test without stopping it.
Bytes GenerateWithOpenSsl(const test::ScratchDir& scratch, const std::string& spec) {
  const std::string path = scratch.File("generated.der");
  int status = 0;
  RunCommand("openssl asn1parse -genstr '" + spec + "' -noout -out " + path, &status);
  EXPECT_EQ(status, 0) << spec;
  return test::ReadBytes(path);
}

TEST_F(DerOpenSslTest, DecodesWhatOpenSslGenerates) {
  // 300 octets exceed 255, which forces a two-octet long-form length.
  const std::string longText(300, 'x');
  const struct {
    std::string spec;
    const char* content;  // the decoded value's bytes, or null when it must re-encode unchanged
  } cases[] = {
      {"INTEGER:0x80", nullptr},
      {"INTEGER:0", nullptr},
      {"INTEGER:-128", "80"},  // negative values keep their octets uninterpreted
      {"INTEGER:-1", "ff"},
      {"UTCTIME:991231235959Z", nullptr},
      {"GENTIME:20201231235959Z", nullptr},
      {"OID:sha1WithRSAEncryption", nullptr},
      {"FORMAT:HEX,BITSTRING:A0", nullptr},
      {"IA5STRING:hello", nullptr},
      {"BMPSTRING:hi", nullptr},
      {"OCTETSTRING:" + longText, nullptr},
      {"NULL", nullptr},
      {"BOOLEAN:TRUE", nullptr},
      {"UTF8:caf\xc3\xa9", nullptr},
  };
  for (const auto& c : cases) {
    const Bytes der = GenerateWithOpenSsl(scratch, c.spec);
    const uint8_t* in = der.data();
    // A null target makes the decoder allocate the value. The pointer must advance over every byte
    // OpenSSL wrote.
    Asn1Any* any = Asn1AnyDecode(context, nullptr, &in, static_cast<int64_t>(der.size()));
    EXPECT_EQ(in, der.data() + der.size()) << c.spec;
    // These cases compare only the stored content octets, not the header.
    if (c.content) {
      const auto* value = static_cast<Asn1String*>(any->value);
      EXPECT_EQ(ToHex(value->data, value->length), c.content) << c.spec;
    } else {
      // Re-encoding must reproduce OpenSSL's bytes exactly, so forms like INTEGER 0x80 with its
      // leading 00 must survive the round trip.
      EXPECT_EQ(ToHex(EncodeToBytes(Asn1AnyEncode, static_cast<const Asn1Any*>(any))), ToHex(der))
          << c.spec;
    }
    Asn1AnyFree(context, any);
  }
}

TEST_F(DerOpenSslTest, OpenSslReadsWhatTheEngineWrites) {
  // SEQUENCE { AlgorithmIdentifier, INTEGER 0x80, SET OF (sorted), BIT STRING,
  // UTCTime, a long OCTET STRING, empty SET }.
  X509Algorithm* algorithm = X509AlgorithmNew(context);
  // The object already held is freed before being replaced, so it isn't leaked.
  Asn1ObjFree(context, algorithm->algorithm);
  algorithm->algorithm = Asn1ObjFromNid(context, 16);
  algorithm->parameters = Asn1AnyNew(context);
  Asn1AnySet(context, algorithm->parameters, kTagNull, nullptr);
  Asn1String* integer = Asn1IntegerNew(context);
  Asn1IntegerSet(context, integer, 0x80);
  Asn1String* bits = Asn1BitStringNew(context);
  Asn1StringSet(context, bits, "\xA0\x00", 2);
  Asn1String* time = Asn1UtcTimeNew(context);
  // With -1 the length comes from the terminated string; the check for l= 300 below relies on
  // this.
  Asn1StringSet(context, time, "991231235959Z", -1);
  Asn1String* octets = Asn1OctetStringNew(context);
  Asn1StringSet(context, octets, std::string(300, 'o').c_str(), -1);
  Asn1Stack* set = Asn1StackNew(context);
  Asn1StackPush(set, octets);
  Asn1StackPush(set, time);
  Asn1Stack* empty = Asn1StackNew(context);
  // The first pass gets no output pointer and only yields the total size, which sizes the buffer
  // for the writing pass below.
  const int size = Asn1EncodeSequence(nullptr, [&](uint8_t** out) {
    return X509AlgorithmEncode(algorithm, out) + Asn1IntegerEncode(integer, out) +
           Asn1SetOfEncode(set, out, Asn1ErasedEncode<Asn1String, Asn1TextStringEncode>, 1, 0,
                           kTagSet) +
           Asn1BitStringEncode(bits, out) + Asn1TimeEncode(time, out) +
           Asn1OctetStringEncode(octets, out) +
           Asn1SetOfEncode(empty, out, Asn1ErasedEncode<Asn1String, Asn1TextStringEncode>, 1, 0,
                           kTagSet);
  });
  Bytes der(static_cast<size_t>(size));
  uint8_t* out = der.data();
  Asn1EncodeSequence(&out, [&](uint8_t** o) {
    return X509AlgorithmEncode(algorithm, o) + Asn1IntegerEncode(integer, o) +
           Asn1SetOfEncode(set, o, Asn1ErasedEncode<Asn1String, Asn1TextStringEncode>, 1, 0,
                           kTagSet) +
           Asn1BitStringEncode(bits, o) + Asn1TimeEncode(time, o) + Asn1OctetStringEncode(octets, o) +
           Asn1SetOfEncode(empty, o, Asn1ErasedEncode<Asn1String, Asn1TextStringEncode>, 1, 0,
                           kTagSet);
  });
  // The writing pass must advance out by exactly the size the first pass reported.
  ASSERT_EQ(out, der.data() + der.size());
  int status = 0;
  const std::string listing =
      RunCommand("openssl asn1parse -inform DER -in " + test::WriteBytes(scratch, "engine.der", der),
                 &status);
  EXPECT_EQ(status, 0);
  // "hl=4 l= 300" means a tag octet plus 82 01 2c: a 4-octet header for the 300-byte string. The
  // last entry is the empty SET.
  for (const char* expected : {"sha1WithRSAEncryption", "NULL", "INTEGER           :80",
                               "UTCTIME           :991231235959Z", "BIT STRING", "hl=4 l= 300",
                               "SET", "l=   0 cons: SET"}) {
    EXPECT_NE(listing.find(expected), std::string::npos) << expected << "\n" << listing;
  }
  // DER orders the SET by encoding: 04 82 ... before 17 0d ...
  const size_t octetsAt = listing.find("hl=4 l= 300 prim: OCTET STRING");
  const size_t timeAt = listing.find("UTCTIME");
  EXPECT_LT(octetsAt, timeAt);
  X509AlgorithmFree(context, algorithm);
  Asn1StringFree(context, integer);
  Asn1StringFree(context, bits);
  Asn1StringFree(context, time);
  Asn1StringFree(context, octets);
  Asn1StackFree(set);
  Asn1StackFree(empty);
}

// Walks every element of a BER tree the way the decoders do and counts them.
int CountElements(EngineContext* context, const uint8_t** input, int64_t available) {
  // The header is read from a local copy, so *input moves only once the element is fully walked.
  const uint8_t* in = *input;
  const Asn1Header header = Asn1ReadHeader(context, &in, &available);
  int count = 1;
  if (!(header.flags & kAsn1Constructed)) {
    *input = in + header.length;
    return count;
  }
  Asn1Cursor cursor{};
  cursor.position = in;
  cursor.headerFlags = header.flags;
  // An indefinite length carries no size, so members run until end-of-contents within whatever
  // input remains.
  cursor.remaining = (header.flags & kAsn1Indefinite) ? available : header.length;
  while (!Asn1SequenceAtEnd(&cursor)) {
    // Each member is counted recursively and adds its whole subtree to the count.
    count += Asn1DecodeMember(&cursor, [&](const uint8_t** at, int64_t left) {
      return CountElements(context, at, left);
    });
  }
  // This closes the element and moves *input past it, including 00 00 for indefinite lengths.
  Asn1SequenceEnd(context, &cursor, input);
  return count;
}

TEST_F(DerOpenSslTest, WalksIndefiniteLengthsFromStreamedCms) {
  const std::string key = scratch.File("key.pem");
  const std::string cert = scratch.File("cert.pem");
  const std::string data = scratch.File("data.txt");
  const std::string signature = scratch.File("signature.der");
  test::WriteFileBytes(data, "streamed content\n");
  int status = 0;
  RunCommand("openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=Streamer -days 2 -keyout " + key +
                 " -out " + cert + " 2>/dev/null",
             &status);
  ASSERT_EQ(status, 0);
  // -stream makes OpenSSL write indefinite lengths, which DER would not allow.
  RunCommand("openssl cms -sign -in " + data + " -signer " + cert + " -inkey " + key +
                 " -stream -outform DER -out " + signature,
             &status);
  ASSERT_EQ(status, 0);
  const Bytes ber = test::ReadBytes(signature);
  ASSERT_EQ(ber[1], 0x80);  // indefinite length at the top
  const std::string listing = RunCommand("openssl asn1parse -inform DER -in " + signature);
  int openSslElements = 0;
  // asn1parse prints one "d=" depth field per element line, so this counts OpenSSL's elements.
  for (size_t at = listing.find("d="); at != std::string::npos; at = listing.find("d=", at + 1)) {
    ++openSslElements;
  }
  const uint8_t* in = ber.data();
  int engineElements = 0;
  // RaisedBy returns 0 when the walk raised no error.
  EXPECT_EQ(test::RaisedBy(context, [&] {
              engineElements = CountElements(context, &in, static_cast<int64_t>(ber.size()));
            }),
            0u);
  EXPECT_EQ(in, ber.data() + ber.size());
  // OpenSSL lists the end-of-contents octets as elements of their own.
  int endOfContents = 0;
  for (size_t at = listing.find("EOC"); at != std::string::npos; at = listing.find("EOC", at + 1)) {
    ++endOfContents;
  }
  EXPECT_EQ(engineElements, openSslElements - endOfContents);
}

TEST_F(DerOpenSslTest, AlgorithmParametersAreOptionalAtTheEnd) {
  const struct {
    const char* hex;
    bool parameters;
    ErrorCode code;
  } cases[] = {
      {"300d06092a864886f70d0101050500", true, 0},
      {"300b06092a864886f70d010105", false, 0},
      {"300d06092a864886f70d010105a000", true, 0},
      {"300e06092a864886f70d0101050500ff", true, err::kAsn1Other},
      {"300d06092a864886f70d010105a001", true, err::kAsn1LengthMismatch},
      {"300b06092a864886f70d0101", false, err::kAsn1LengthMismatch},
  };
  for (const auto& c : cases) {
    const Bytes bytes = FromHex(c.hex);
    X509Algorithm* algorithm = nullptr;
    const ErrorCode code = test::RaisedBy(context, [&] {
      const uint8_t* in = bytes.data();
      X509AlgorithmDecode(context, &algorithm, &in, static_cast<int64_t>(bytes.size()));
    });
    EXPECT_EQ(code, c.code) << c.hex;
    if (code == 0) {
      EXPECT_EQ(algorithm->parameters != nullptr, c.parameters) << c.hex;
      EXPECT_EQ(Asn1NidFromObj(algorithm->algorithm), 16);
      // Re-encoding must give back the exact input, so the decoder keeps whether parameters were
      // absent and which form they took.
      EXPECT_EQ(ToHex(EncodeToBytes(X509AlgorithmEncode, static_cast<const X509Algorithm*>(algorithm))),
                c.hex);
    }
    X509AlgorithmFree(context, algorithm);
  }
}

}  // namespace
}  // namespace tavex
