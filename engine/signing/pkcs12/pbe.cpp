// Algorithm choice, key and IV derivation, the CBC cipher context with
// PKCS#5 padding, and PbeDecrypt.
#include "engine/signing/pkcs12/pbe.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/secure_zero.h"

namespace tavex {
namespace {

// Shared leading bytes of the first OID family that PbeAlgorithmFromOid accepts; a ninth byte then
// picks the entry in kPkcs5Finals.
constexpr uint8_t kPkcs5Prefix[8] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05};
constexpr uint8_t kPkcs12PbePrefix[9] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x01};
// Each pair is an OID's last byte and the algorithm code returned for it; a last byte not listed
// yields kPbeNone.
constexpr uint8_t kPkcs5Finals[][2] = {{1, 41},  {4, 42},  {3, 43},  {6, 44}, {10, 45},
                                       {11, 46}, {12, 47}, {13, 48}, {14, 49}};

// Runs whole blocks through the algorithm's CBC hook.
void CryptBlocks(CipherContext* cipher, const uint8_t* input, uint8_t* output, int length) {
  // Every call here passes one whole block. Any algorithm other than triple DES goes to RC2, since
  // CipherInit has already rejected every other algorithm.
  ErrorCode code = 0;
  const int encrypt = cipher->encrypt ? 1 : 0;
  if (cipher->algorithm == kPbeSha1TripleDes) {
    code = Des3CbcCrypt(input, output, static_cast<size_t>(length), &cipher->keys.tripleDes[0],
                        &cipher->keys.tripleDes[1], &cipher->keys.tripleDes[2], cipher->workingIv,
                        encrypt);
  } else {
    code = Rc2CbcCrypt(input, output, static_cast<size_t>(length), &cipher->keys.rc2.key,
                       cipher->workingIv, encrypt);
  }
  // The error is raised on the context stored by CipherInit, so CipherInit must run before any
  // crypt.
  if (code != 0) RaiseError(cipher->context, code);
}

}  // namespace

// A null OID, or one without data, yields kPbeNone. A 10-byte OID with the second prefix and a
// last byte from 1 to 6 maps to 100 plus that byte, so 101 to 106.
int PbeAlgorithmFromOid(const Asn1Object* oid) {
  if (!oid || !oid->data) return kPbeNone;
  if (oid->length == 9 && std::memcmp(oid->data, kPkcs5Prefix, 8) == 0) {
    for (const auto& final : kPkcs5Finals) {
      if (oid->data[8] == final[0]) return final[1];
    }
    return kPbeNone;
  }
  if (oid->length == 10 && std::memcmp(oid->data, kPkcs12PbePrefix, 9) == 0 && oid->data[9] >= 1 &&
      oid->data[9] <= 6) {
    return 100 + oid->data[9];
  }
  return kPbeNone;
}

PbeParam* PbeParamNew(EngineContext* context) {
  // The members are nulled before they are created, so the cleanup PbeParamFree sees null for any
  // member not yet made if creation raises.
  auto* parameters = static_cast<PbeParam*>(EngineAlloc(context, sizeof(PbeParam)));
  *parameters = PbeParam{nullptr, nullptr};
  EngineTry(
      context,
      [&] {
        parameters->salt = Asn1OctetStringNew(context);
        parameters->iterations = Asn1IntegerNew(context);
      },
      [&] { PbeParamFree(context, parameters); });
  return parameters;
}

void PbeParamFree(EngineContext* context, PbeParam* parameters) {
  if (!parameters) return;
  Asn1StringFree(context, parameters->salt);
  Asn1StringFree(context, parameters->iterations);
  EngineFree(context, parameters);
}

// Encodes a sequence of salt then iteration count, which is the order PbeParamDecode reads. Null
// parameters encode nothing and give 0.
int PbeParamEncode(const PbeParam* parameters, uint8_t** output) {
  if (!parameters) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    return Asn1OctetStringEncode(parameters->salt, out) +
           Asn1IntegerEncode(parameters->iterations, out);
  });
}

PbeParam* PbeParamDecode(EngineContext* context, PbeParam** slot, const uint8_t** input,
                         int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return PbeParamNew(context); },
      [&](PbeParam* parameters) { PbeParamFree(context, parameters); },
      [&](PbeParam* parameters) {
        // The members are read in encoding order, salt first, into the object Asn1DecodeInto
        // supplies.
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1OctetStringDecode(context, &parameters->salt, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1IntegerDecode(context, &parameters->iterations, in, left);
          });
        });
      });
}

// Only the triple-DES and 40-bit RC2 schemes get past the check. Triple DES takes a 24-byte key
// (three 8-byte DES keys); RC2 takes 5 bytes. A null password is derived as length 0.
void PbeSelectCipher(EngineContext* context, const Asn1Object* oid, const char* password,
                     int encrypt, CipherContext* cipher, const Asn1Any* parameters,
                     int passwordLength) {
  const int algorithm = PbeAlgorithmFromOid(oid);
  // PBES2 (AES, OpenSSL 3's default) and the other PBE schemes.
  if (algorithm != kPbeSha1TripleDes && algorithm != kPbeSha1Rc2Bits40) {
    RaiseError(context, err::kUnsupportedEncrypt);
  }
  cipher->algorithm = algorithm;
  cipher->blockSize = kCipherBlockLength;
  cipher->keyLength = algorithm == kPbeSha1TripleDes ? 24 : 5;
  cipher->ivLength = kCipherBlockLength;
  if (!password) passwordLength = 0;
  PbeDeriveKeyIv(context, cipher, password, encrypt, parameters, passwordLength);
}

void PbeDeriveKeyIv(EngineContext* context, CipherContext* cipher, const char* password,
                    int encrypt, const Asn1Any* parameters, int passwordLength) {
  // The parameters must be a SEQUENCE with a value; their bytes are decoded into a salt and an
  // iteration count.
  if (!parameters || parameters->type != kTagSequence || !parameters->value) {
    RaiseError(context, err::kAsn1InvalidObject);
  }
  const auto* element = static_cast<const Asn1String*>(parameters->value);
  PbeParam* decoded = nullptr;
  // Sized for the largest key PbeSelectCipher sets (24 bytes) and for one block of IV.
  uint8_t key[24];
  uint8_t iv[kCipherBlockLength];
  EngineFinally(
      context,
      [&] {
        const uint8_t* in = element->data;
        decoded = PbeParamDecode(context, nullptr, &in, element->length);
        const int iterations = Pkcs12IterationCount(context, decoded->iterations);
        const Asn1String* salt = decoded->salt;
        // Same password, salt and count both times, but a different ID, so the key and the IV
        // differ.
        Pkcs12KeyGenAscii(context, password, passwordLength, salt->data, salt->length,
                          kPkcs12KeyIdKey, iterations, cipher->keyLength, key);
        Pkcs12KeyGenAscii(context, password, passwordLength, salt->data, salt->length,
                          kPkcs12KeyIdIv, iterations, cipher->ivLength, iv);
        CipherInit(context, cipher, key, encrypt, iv);
      },
      [&] {
        PbeParamFree(context, decoded);
        SecureZero(key, sizeof(key));
        SecureZero(iv, sizeof(iv));
      });
}

void CipherInit(EngineContext* context, CipherContext* cipher, const uint8_t* key, int encrypt,
                const uint8_t* iv) {
  if (!cipher) RaiseError(context, err::kAsn1InvalidObject);
  cipher->context = context;
  // The effective bits follow keyLength, so a 5-byte RC2 key gives 40 bits.
  if (cipher->algorithm == kPbeSha1Rc2Bits40) cipher->keys.rc2.effectiveBits = cipher->keyLength * 8;
  // A null iv keeps the IV already in the context. The working IV is reset from it on every init,
  // so CBC chaining starts afresh.
  if (iv) std::memcpy(cipher->iv, iv, kCipherBlockLength);
  std::memcpy(cipher->workingIv, cipher->iv, kCipherBlockLength);
  if (!key) RaiseError(context, err::kOther);
  if (cipher->algorithm == kPbeSha1TripleDes) {
    for (int n = 0; n < 3; ++n) DesSetKey(key + 8 * n, &cipher->keys.tripleDes[n]);
  } else if (cipher->algorithm == kPbeSha1Rc2Bits40) {
    if (Rc2SetKey(&cipher->keys.rc2.key, cipher->keyLength, key, cipher->keys.rc2.effectiveBits) !=
        0) {
      RaiseError(context, err::kOther);
    }
  } else {
    RaiseError(context, err::kOther);
  }
  // -1 keeps the direction already set; any other value sets it, with non-zero meaning encrypt.
  if (encrypt != -1) cipher->encrypt = encrypt != 0;
  cipher->buffered = 0;
}

// Writes only whole blocks, and output needs room for them. Decrypting 24 bytes in 8-byte blocks
// writes 16 and keeps 8 buffered; encrypting writes all 24 and empties the buffer.
void CipherUpdate(CipherContext* cipher, const uint8_t* input, int length, int* outCount,
                  uint8_t* output) {
  const int block = cipher->blockSize;
  int written = 0;
  while (length > 0) {
    // A whole block held back is not the last one once more input arrives.
    if (cipher->buffered == block) {
      CryptBlocks(cipher, cipher->buffer, output + written, block);
      written += block;
      cipher->buffered = 0;
    }
    const int take = std::min(length, block - cipher->buffered);
    std::memcpy(cipher->buffer + cipher->buffered, input, static_cast<size_t>(take));
    cipher->buffered += take;
    input += take;
    length -= take;
    // Decryption keeps the last whole block back for the padding check.
    if (cipher->buffered == block && cipher->encrypt) {
      CryptBlocks(cipher, cipher->buffer, output + written, block);
      written += block;
      cipher->buffered = 0;
    }
  }
  *outCount = written;
}

// Encryption always adds 1 to block pad bytes: 3 buffered bytes get five bytes of 0x05, and an
// empty buffer gets a whole block of 0x08.
void CipherFinal(CipherContext* cipher, uint8_t* output, int* outCount) {
  const int block = cipher->blockSize;
  *outCount = 0;
  // With blocks of one byte or none there is no padding, and nothing is written.
  if (block <= 1) return;
  if (cipher->encrypt) {
    const int pad = block - cipher->buffered;
    std::memset(cipher->buffer + cipher->buffered, pad, static_cast<size_t>(pad));
    CryptBlocks(cipher, cipher->buffer, output, block);
    *outCount = block;
  } else {
    // Decryption needs exactly one held block, which is absent when the ciphertext was empty or
    // not a whole number of blocks.
    if (cipher->buffered != block) RaiseError(cipher->context, err::kOther);
    uint8_t plain[kCipherBlockLength];
    CryptBlocks(cipher, cipher->buffer, plain, block);
    const int pad = plain[block - 1];
    // Pad bytes run from 1 to the block size, all equal.
    bool valid = pad >= 1 && pad <= block;
    // The range is checked first, so block - pad is never negative. A plaintext ending 03 03 03
    // writes 5 bytes.
    for (int n = block - pad; valid && n < block; ++n) valid = plain[n] == pad;
    if (!valid) {
      SecureZero(plain, sizeof(plain));
      RaiseError(cipher->context, err::kOther);
    }
    std::memcpy(output, plain, static_cast<size_t>(block - pad));
    *outCount = block - pad;
    SecureZero(plain, sizeof(plain));
  }
  cipher->buffered = 0;
  SecureZero(cipher->buffer, sizeof(cipher->buffer));
}

// The direction comes from encrypt despite the name. The cipher is wiped on every exit by
// wipeCipher; on failure the output is wiped and freed.
uint8_t* PbeDecrypt(EngineContext* context, const X509Algorithm* algorithm, const char* password,
                    int passwordLength, const uint8_t* data, int length, int* outLength,
                    int encrypt) {
  CipherContext cipher{};
  WipeOnExit<CipherContext> wipeCipher(cipher);
  PbeSelectCipher(context, algorithm->algorithm, password, encrypt, &cipher,
                  algorithm->parameters, passwordLength);
  // Update writes at most length bytes and Final at most one block. Encrypting 20 bytes needs 28:
  // Update writes 16, and Final pads the last 4 bytes with four bytes of 0x04 and writes 8.
  const size_t capacity = static_cast<size_t>(length) + static_cast<size_t>(cipher.blockSize);
  auto* output = static_cast<uint8_t*>(EngineAlloc(context, capacity));
  EngineTry(
      context,
      [&] {
        int written = 0;
        CipherUpdate(&cipher, data, length, &written, output);
        int last = 0;
        CipherFinal(&cipher, output + written, &last);
        *outLength = written + last;
      },
      [&] {
        SecureZero(output, capacity);
        EngineFree(context, output);
      });
  return output;
}

}  // namespace tavex
