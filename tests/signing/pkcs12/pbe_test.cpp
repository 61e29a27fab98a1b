/*
 * Tests the password-based encryption used by PKCS#12 files. It covers the conversion of passwords
 * to BMP, key derivation checked against openssl kdf, decryption of data that openssl enc
 * encrypted under keys and IVs from that derivation, refusals of unsupported algorithms and
 * iteration counts, and the CBC padding check. PbeTest builds AlgorithmIdentifier values by
 * encoding a PbeParam and decoding it back as the parameters ANY. It runs decryption inside
 * RaisedBy, so failures come back as error codes.
 */
#include "engine/signing/pkcs12/pbe.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/base/secure_zero.h"
#include "signing/support/der_test_support.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

using test::Bytes;
using test::FromHex;
using test::PatternBytes;
using test::RaisedBy;
using test::ToHex;

class PbeTest : public test::EngineTest {
 protected:
  test::ScratchDir scratch;

  // openssl gets the already converted BMP bytes as hexpass and does no conversion of its own, so
  // both sides derive from identical password bytes. The output is filtered to lowercase hex
  // digits.
  std::string OpenSslKdf(const Bytes& bmp, const Bytes& salt, int iterations, int id, int length) {
    std::string command = "openssl kdf -keylen " + std::to_string(length) +
                          " -kdfopt digest:SHA1 -kdfopt hexsalt:" + ToHex(salt) +
                          " -kdfopt iter:" + std::to_string(iterations) +
                          " -kdfopt id:" + std::to_string(id) + " -kdfopt hexpass:" + ToHex(bmp);
    std::string hex;
    for (char c : test::RunCommand(command + " PKCS12KDF")) {
      if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(c));
    }
    return hex;
  }

  // A password length of -1 lets the engine measure the password itself. The tests below take the
  // key with id 1 and the IV with id 2.
  std::string EngineKdf(const char* password, const Bytes& salt, int iterations, int id, int length) {
    Bytes output(static_cast<size_t>(length));
    Pkcs12KeyGenAscii(context, password, -1, salt.data(), static_cast<int>(salt.size()), id,
                      iterations, length, output.data());
    return ToHex(output);
  }

  // An AlgorithmIdentifier { oid, PBEParameter { salt, iterations } }.
  X509Algorithm* Algorithm(Nid nid, const Bytes& salt, int64_t iterations) {
    PbeParam* parameters = PbeParamNew(context);
    Asn1StringSet(context, parameters->salt, salt.data(), static_cast<int>(salt.size()));
    Asn1IntegerSet(context, parameters->iterations, iterations);
    const Bytes encoded = test::EncodeToBytes(PbeParamEncode, static_cast<const PbeParam*>(parameters));
    PbeParamFree(context, parameters);
    X509Algorithm* algorithm = X509AlgorithmNew(context);
    // The default object made by X509AlgorithmNew is freed before it is replaced.
    Asn1ObjFree(context, algorithm->algorithm);
    algorithm->algorithm = Asn1ObjFromNid(context, nid);
    // The encoded PbeParam is decoded back into an ANY, the type that the parameters field holds.
    const uint8_t* in = encoded.data();
    algorithm->parameters =
        Asn1AnyDecode(context, nullptr, &in, static_cast<int64_t>(encoded.size()));
    return algorithm;
  }

  ErrorCode Decrypt(const X509Algorithm* algorithm, const char* password, const Bytes& data,
                    Bytes* plain) {
    return RaisedBy(context, [&] {
      int length = 0;
      uint8_t* output = PbeDecrypt(context, algorithm, password, -1, data.data(),
                                   static_cast<int>(data.size()), &length, 0);
      // Copies the plaintext, wipes the engine's buffer and frees it. This runs only if PbeDecrypt
      // returned without raising.
      plain->assign(output, output + length);
      SecureZero(output, static_cast<size_t>(length));
      EngineFree(context, output);
    });
  }
};

TEST_F(PbeTest, PasswordsBecomeBmpFromWindows1252) {
  const struct {
    const char* password;
    const char* bmp;
  } cases[] = {{"ab", "006100620000"}, {"", "0000"}, {"\xE9", "00e90000"}, {"\x80", "20ac0000"}};
  for (const auto& c : cases) {
    int length = 0;
    uint8_t* bmp = Pkcs12PasswordToBmp(context, c.password, -1, &length);
    EXPECT_EQ(ToHex(bmp, static_cast<size_t>(length)), c.bmp);
    EngineFree(context, bmp);
  }
  // length starts at 7 so the test can see it reset to 0 when a null password gives a null result.
  int length = 7;
  EXPECT_EQ(Pkcs12PasswordToBmp(context, nullptr, -1, &length), nullptr);
  EXPECT_EQ(length, 0);
}

TEST_F(PbeTest, KeyDerivationAgreesWithOpenSsl) {
  // Salt lengths of 8, 20 and 70 include one above the 64-byte block. Output lengths of 24, 45 and
  // 5 are not multiples of the 20-byte digest, so pieces must be joined and cut.
  const struct {
    const char* password;
    const char* bmp;
    int saltLength;
    int iterations;
    int id;
    int length;
  } cases[] = {
      {"secret", "0073006500630072006500740000", 8, 2048, 1, 24},
      {"secret", "0073006500630072006500740000", 8, 2048, 2, 8},
      {"secret", "0073006500630072006500740000", 20, 1, 3, 20},
      {"caf\xE9", "00630061006600e90000", 70, 3, 1, 45},
      {"", "0000", 8, 1, 1, 5},
  };
  for (const auto& c : cases) {
    const std::string bmp = c.bmp;
    // The salt pattern is seeded by id, so each id gets a different salt.
    const Bytes salt = PatternBytes(static_cast<size_t>(c.saltLength), static_cast<uint32_t>(c.id));
    EXPECT_EQ(EngineKdf(c.password, salt, c.iterations, c.id, c.length),
              OpenSslKdf(FromHex(bmp), salt, c.iterations, c.id, c.length))
        << c.password << " " << c.length;
  }
  // A null password derives from an empty password string, not from stray bytes.
  const Bytes salt = PatternBytes(8, 1);
  Bytes output(24);
  Pkcs12KeyGenAscii(context, nullptr, -1, salt.data(), 8, 1, 1, 24, output.data());
  // The expected side passes no password bytes at all, not the two zero bytes that "" converts to,
  // so a null password and "" derive different keys.
  EXPECT_EQ(ToHex(output), OpenSslKdf(Bytes(), salt, 1, 1, 24));
}

TEST_F(PbeTest, DecryptsWhatOpenSslEncrypted) {
  const struct {
    Nid nid;
    const char* cipher;
    int keyLength;
  } cases[] = {{103, "-des-ede3-cbc", 24}, {106, "-rc2-40-cbc", 5}};
  for (const auto& c : cases) {
    const Bytes salt = PatternBytes(8, 11);
    const Bytes plain = PatternBytes(37, 12);
    // The key (id 1) and the IV (id 2) come from 2048 iterations over the same salt. They are
    // handed to openssl enc as raw -K and -iv values, so openssl does no derivation of its own.
    const std::string key = OpenSslKdf(FromHex("00700061007300730000"), salt, 2048, 1, c.keyLength);
    const std::string iv = OpenSslKdf(FromHex("00700061007300730000"), salt, 2048, 2, 8);
    const std::string in = test::WriteBytes(scratch, "plain.bin", plain);
    const std::string out = scratch.File("cipher.bin");
    int status = 0;
    // The legacy provider is loaded alongside the default one so that the older ciphers are on
    // offer.
    test::RunCommand(std::string("openssl enc ") + c.cipher +
                         " -provider legacy -provider default -K " + key + " -iv " + iv + " -in " +
                         in + " -out " + out,
                     &status);
    ASSERT_EQ(status, 0);
    X509Algorithm* algorithm = Algorithm(c.nid, salt, 2048);
    Bytes decrypted;
    EXPECT_EQ(Decrypt(algorithm, "pass", test::ReadBytes(out), &decrypted), 0u) << c.cipher;
    EXPECT_EQ(ToHex(decrypted), ToHex(plain));
    // A wrong password must raise kOther, the same code that bad padding gives in the padding test
    // below.
    EXPECT_EQ(Decrypt(algorithm, "wrong", test::ReadBytes(out), &decrypted), err::kOther)
        << c.cipher;
    X509AlgorithmFree(context, algorithm);
  }
}

TEST_F(PbeTest, RefusesWhatItCannotOrMustNotDecrypt) {
  const Bytes salt = PatternBytes(8, 1);
  const Bytes data = PatternBytes(16, 2);
  Bytes plain;
  // 0x100000001 does not fit a 32-bit int and would narrow to 1, which would pass. Refusing it
  // proves that the limit is applied to the 64-bit value.
  const struct {
    Nid nid;
    int64_t iterations;
    ErrorCode code;
  } cases[] = {
      {104, 1, err::kUnsupportedEncrypt},
      {43, 1, err::kUnsupportedEncrypt},
      {103, 2000000, err::kAsn1NotImplemented},
      {103, 0x100000001, err::kAsn1NotImplemented},  // checked before narrowing
  };
  for (const auto& c : cases) {
    X509Algorithm* algorithm = Algorithm(c.nid, salt, c.iterations);
    EXPECT_EQ(Decrypt(algorithm, "pass", data, &plain), c.code) << c.nid << " " << c.iterations;
    X509AlgorithmFree(context, algorithm);
  }
  // With the parameters removed there is no salt or iteration count to read, and decryption must
  // raise kAsn1InvalidObject.
  X509Algorithm* bare = Algorithm(103, salt, 1);
  Asn1AnyFree(context, bare->parameters);
  bare->parameters = nullptr;
  EXPECT_EQ(Decrypt(bare, "pass", data, &plain), err::kAsn1InvalidObject);
  X509AlgorithmFree(context, bare);
}

TEST_F(PbeTest, PaddingMustRunFromOneToTheBlockSize) {
  const Bytes key = PatternBytes(24, 3);
  const Bytes iv = PatternBytes(8, 4);
  // Each final block is encrypted by hand and then decrypted through the Cipher API, so only its
  // padding decides the outcome. A last byte of 00 or 09 is outside 1 to 8. A 02 preceded by 03
  // breaks the run. 0101 strips one byte, leaving 7. Eight 08 bytes strip the whole block, leaving
  // 0.
  for (const char* last : {"0102030405060700", "0102030405060709", "0102030405060302",
                           "0102030405060101", "0808080808080808"}) {
    DesKeySchedule schedules[3];
    for (int n = 0; n < 3; ++n) DesSetKey(key.data() + 8 * n, &schedules[n]);
    Bytes chain = iv;
    const Bytes block = FromHex(last);
    Bytes cipherText(8);
    // Encrypts one block under the three DES schedules. chain is a copy of the IV because it is
    // updated in place.
    Des3CbcCrypt(block.data(), cipherText.data(), 8, &schedules[0], &schedules[1], &schedules[2],
                 chain.data(), 1);
    CipherContext cipher{};
    cipher.algorithm = kPbeSha1TripleDes;
    cipher.blockSize = 8;
    cipher.keyLength = 24;
    uint8_t output[16];
    int written = 0;
    const ErrorCode code = RaisedBy(context, [&] {
      CipherInit(context, &cipher, key.data(), 0, iv.data());
      int first = 0;
      CipherUpdate(&cipher, cipherText.data(), 8, &first, output);
      EXPECT_EQ(first, 0);  // the last block waits for the padding check
      CipherFinal(&cipher, output, &written);
    });
    const std::string text(last);
    const bool valid = text == "0102030405060101" || text == "0808080808080808";
    EXPECT_EQ(code, valid ? 0u : err::kOther) << last;
    if (valid) {
      EXPECT_EQ(written, text == "0102030405060101" ? 7 : 0);
    }
  }
}

}  // namespace
}  // namespace tavex
