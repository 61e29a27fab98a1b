/*
 * Checks the PKCS#7 code against openssl cms. A detached SignedData, built field by field and
 * signed with the shared RSA key, must verify in openssl and must re-encode to the same bytes
 * after decoding. A streamed CMS message from openssl must decode, nesting past a depth cap must
 * raise, an unaccepted content type must be refused, and encrypted content in pieces must be
 * joined. SignedDataTest::Decode runs Pkcs7ContentInfoDecode under RaisedBy, so a failure gives a
 * null result together with the raised code.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/signing/digest/sha1.h"
#include "engine/signing/pkcs7/pkcs7.h"
#include "signing/support/key_file_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

using test::Bytes;
using test::FromHex;
using test::RaisedBy;
using test::ToHex;


class SignedDataTest : public test::EngineTest {
 protected:
  // Builds an AlgorithmIdentifier for nid with an explicit NULL parameter, replacing the default
  // object that X509AlgorithmNew made.
  X509Algorithm* Algorithm(Nid nid) {
    X509Algorithm* algorithm = X509AlgorithmNew(context);
    Asn1ObjFree(context, algorithm->algorithm);
    algorithm->algorithm = Asn1ObjFromNid(context, nid);
    algorithm->parameters = Asn1AnyNew(context);
    Asn1AnySet(context, algorithm->parameters, kTagNull, nullptr);
    return algorithm;
  }
  Pkcs7ContentInfo* Decode(const Bytes& der, ErrorCode* code) {
    Pkcs7ContentInfo* info = nullptr;
    *code = RaisedBy(context, [&] {
      const uint8_t* in = der.data();
      info = Pkcs7ContentInfoDecode(context, nullptr, &in, static_cast<int64_t>(der.size()));
    });
    return info;
  }
  test::ScratchDir scratch;
};

// A detached SignedData over data, signed by the shared key, as the signing
// code builds it.
TEST_F(SignedDataTest, OpenSslVerifiesWhatTheEngineWrites) {
  const auto& files = test::SharedKeyFiles();
  const Bytes certificateDer = test::ReadBytes(files.certDer);
  const Bytes keyDer = test::ReadBytes(files.keyDer);
  const uint8_t* in = certificateDer.data();
  X509Certificate* certificate =
      X509CertDecode(context, nullptr, &in, static_cast<int64_t>(certificateDer.size()));
  in = keyDer.data();
  RsaKey* key = RsaPrivateKeyDecode(context, nullptr, &in, static_cast<int64_t>(keyDer.size()));

  const Bytes data = test::PatternBytes(500, 8);
  Sha1Context sha;
  Sha1Init(&sha);
  Sha1Update(&sha, data.data(), data.size());
  // 20 bytes is the SHA-1 digest length.
  uint8_t digest[20];
  Sha1Final(&sha, digest);

  Pkcs7ContentInfo* info = Pkcs7ContentInfoNew(context);
  Asn1ObjFree(context, info->contentType);
  info->contentType = Asn1ObjFromNid(context, kNidPkcs7SignedData);
  auto* signedData = Pkcs7SignedDataNew(context);
  info->content = signedData;
  Asn1IntegerSet(context, signedData->version, 1);
  Asn1StackPush(signedData->digestAlgorithms, Algorithm(kNidSha1));
  Asn1ObjFree(context, signedData->contentInfo->contentType);
  signedData->contentInfo->contentType = Asn1ObjFromNid(context, kNidPkcs7Data);
  // digestAlgorithms and signerInfos are pushed to as created, but certificates needs a stack of
  // its own first.
  signedData->certificates = Asn1StackNew(context);
  // The certificate is not freed separately below; it is released along with info.
  Asn1StackPush(signedData->certificates, certificate);
  Pkcs7SignerInfo* signer = Pkcs7SignerInfoNew(context);
  Asn1StackPush(signedData->signerInfos, signer);
  Asn1IntegerSet(context, signer->version, 1);
  Pkcs7IssuerSerialFree(context, signer->issuerSerial);
  // The issuer and serial come from the certificate, so the verifier can match this signer to it.
  signer->issuerSerial = Pkcs7IssuerSerialFromCert(context, certificate);
  X509AlgorithmFree(context, signer->digestAlgorithm);
  signer->digestAlgorithm = Algorithm(kNidSha1);
  X509AlgorithmFree(context, signer->digestEncryptionAlgorithm);
  signer->digestEncryptionAlgorithm = Algorithm(kNidRsaEncryption);
  uint8_t signature[128];
  int length = 0;
  // RsaSign takes the digest rather than the data, so the detached content never needs to be
  // present here.
  RsaSign(context, kNidSha1, digest, 20, signature, &length, key);
  Asn1StringSet(context, signer->encryptedDigest, signature, length);

  const Bytes der = test::EncodeToBytes(Pkcs7ContentInfoEncode, static_cast<const Pkcs7ContentInfo*>(info));
  const std::string signaturePath = test::WriteBytes(scratch, "signature.p7", der);
  const std::string dataPath = test::WriteBytes(scratch, "data.bin", data);
  int status = 0;
  // -noverify skips the certificate chain, so only the signature over data is checked. -binary
  // stops openssl from translating line endings in data.
  const std::string output = test::RunCommand("openssl cms -verify -noverify -binary -inform DER -in " +
                                                  signaturePath + " -content " + dataPath +
                                                  " -out /dev/null 2>&1",
                                              &status);
  EXPECT_EQ(status, 0) << output;

  // Decoded again it is detached and writes the same bytes.
  ErrorCode code = 0;
  Pkcs7ContentInfo* back = Decode(der, &code);
  ASSERT_EQ(code, 0u);
  // The SignedData built above carries no content, so it must decode as detached.
  EXPECT_EQ(back->detached, 1);
  EXPECT_EQ(test::EncodeToBytes(Pkcs7ContentInfoEncode, static_cast<const Pkcs7ContentInfo*>(back)), der);
  Pkcs7ContentInfoFree(context, back);
  Pkcs7ContentInfoFree(context, info);
  RsaKeyFree(context, key);
}

TEST_F(SignedDataTest, DecodesStreamedCmsAndRefusesDeepNesting) {
  const auto& files = test::SharedKeyFiles();
  const std::string data = test::WriteBytes(scratch, "data.txt", test::AsBytes("streamed\n"));
  const std::string out = scratch.File("streamed.p7");
  int status = 0;
  // -stream makes openssl write the message in indefinite-length form, which the decoder must
  // accept.
  test::RunCommand("openssl cms -sign -in " + data + " -signer " + files.certPem + " -inkey " +
                       files.keyPem + " -stream -outform DER -out " + out,
                   &status);
  ASSERT_EQ(status, 0);
  ErrorCode code = 0;
  Pkcs7ContentInfo* info = Decode(test::ReadBytes(out), &code);
  ASSERT_EQ(code, 0u);
  const auto* signedData = static_cast<const Pkcs7SignedData*>(info->content);
  EXPECT_EQ(Asn1StackCount(signedData->certificates), 1);
  EXPECT_EQ(Asn1StackCount(signedData->signerInfos), 1);
  // This message carries its content inside, so detached is 0.
  EXPECT_EQ(info->detached, 0);
  Pkcs7ContentInfoFree(context, info);

  // ContentInfo { signedData { ... ContentInfo { signedData ... } } } nested deeper than the cap.
  auto nest = [](int depth) {
    // Each round wraps the previous ContentInfo as inner content, inside a sequence, an explicit
    // tag and an outer sequence. Every length uses the 0x81 form with one length byte. Starting at
    // 13 bytes and adding 27 per round, depth 5 gives 148 bytes, so every length fits.
    Bytes inner = FromHex("300b06092a864886f70d010701");
    for (int n = 0; n < depth; ++n) {
      Bytes signedData = FromHex("020101" "3100");
      signedData.insert(signedData.end(), inner.begin(), inner.end());
      signedData.insert(signedData.end(), {0x31, 0x00});
      Bytes sequence = {0x30, 0x81, static_cast<uint8_t>(signedData.size())};
      sequence.insert(sequence.end(), signedData.begin(), signedData.end());
      Bytes explicitTag = {0xA0, 0x81, static_cast<uint8_t>(sequence.size())};
      explicitTag.insert(explicitTag.end(), sequence.begin(), sequence.end());
      Bytes body = FromHex("06092a864886f70d010702");
      body.insert(body.end(), explicitTag.begin(), explicitTag.end());
      inner = {0x30, 0x81, static_cast<uint8_t>(body.size())};
      inner.insert(inner.end(), body.begin(), body.end());
    }
    return inner;
  };
  // Depth 4 must decode and is freed, and depth 5 must raise kAsn1BadHeader, which puts the cap
  // between them.
  Pkcs7ContentInfoFree(context, Decode(nest(4), &code));
  EXPECT_EQ(code, 0u);
  Decode(nest(5), &code);
  EXPECT_EQ(code, err::kAsn1BadHeader);
}

TEST_F(SignedDataTest, ContentTypesAndEmptyData) {
  ErrorCode code = 0;
  // A ContentInfo without content decodes as detached and re-encodes unchanged.
  Pkcs7ContentInfo* data = Decode(FromHex("300b06092a864886f70d010701"), &code);
  ASSERT_EQ(code, 0u);
  EXPECT_EQ(data->detached, 1);
  EXPECT_EQ(ToHex(test::EncodeToBytes(Pkcs7ContentInfoEncode, static_cast<const Pkcs7ContentInfo*>(data))),
            "300b06092a864886f70d010701");
  Pkcs7ContentInfoFree(context, data);
  // This ContentInfo must be refused with kAsn1Other.
  Decode(FromHex("301006092a864886f70d010703a003020100"), &code);
  EXPECT_EQ(code, err::kAsn1Other);
  // An encrypted content under [0] in constructed, indefinite form is joined.
  const Bytes encContent = FromHex("3080" "06092a864886f70d010701" "3009" "06052b0e030207" "0500"
                                   "a080" "04020102" "0403030405" "0000" "0000");
  const uint8_t* in = encContent.data();
  Pkcs7EncContent* content = Pkcs7EncContentDecode(context, nullptr, &in, static_cast<int64_t>(encContent.size()));
  // The pieces inside the indefinite-length [0] come out as one contiguous string.
  EXPECT_EQ(ToHex(content->encryptedContent->data, content->encryptedContent->length), "0102030405");
  Pkcs7EncContentFree(context, content);
}

}  // namespace
}  // namespace tavex
