// The signature value: prepared at attach time with placeholders of the
// final sizes, so that the signed save can lay the file out before it
// signs, and filled in with the real signature once the digest is known.
#include <cstring>

#include "engine/core/base/secure_zero.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/objects/cos_put.h"
#include "engine/signing/asn1/asn1_codec.h"
#include "engine/signing/digest/sha1.h"
#include "engine/signing/signature/signature_detail.h"

namespace tavex {
namespace {

// The data content of the "adbe.pkcs7.sha1" message: the SHA-1 of the byte
// ranges.
constexpr int kDataContentLength = kSha1DigestLength;
// Zero bytes after the PKCS#7 message inside Contents.
constexpr int kPkcs7Padding = 4;

// Sets the algorithm to nid with NULL parameters.
void SetAlgorithm(EngineContext* context, X509Algorithm* algorithm, Nid nid) {
  Asn1ObjFree(context, algorithm->algorithm);
  algorithm->algorithm = nullptr;
  algorithm->algorithm = Asn1ObjFromNid(context, nid);
  Asn1AnyFree(context, algorithm->parameters);
  algorithm->parameters = nullptr;
  algorithm->parameters = Asn1AnyNew(context);
  Asn1AnySet(context, algorithm->parameters, kTagNull, nullptr);
}

void SetContentType(EngineContext* context, Pkcs7ContentInfo* info, Nid nid) {
  Asn1ObjFree(context, info->contentType);
  info->contentType = nullptr;
  info->contentType = Asn1ObjFromNid(context, nid);
}

// Pushes an item the stack then owns; the item is freed when it cannot go.
template <class T>
T* PushOwned(EngineContext* context, Asn1Stack* stack, T* item, void (*free)(EngineContext*, T*)) {
  EngineTry(
      context, [&] { Asn1StackPush(stack, item); }, [&] { free(context, item); });
  return item;
}

void SetPlaceholder(EngineContext* context, Asn1String* string, int length) {
  uint8_t filler[kRsaMaxModulusBytes];
  std::memset(filler, 0xFF, sizeof filler);
  Asn1StringSet(context, string, filler, length);
}

// A SignedData ContentInfo with one certificate and one signer, a 20-byte
// data content and a k-byte signature, all placeholders of 0xFF.
Pkcs7ContentInfo* BuildPkcs7Value(EngineContext* context, const CertKeyPair* pair, int k) {
  Pkcs7ContentInfo* info = Pkcs7ContentInfoNew(context);
  EngineTry(
      context,
      [&] {
        SetContentType(context, info, kNidPkcs7SignedData);
        auto* signedData = Pkcs7SignedDataNew(context);
        info->content = signedData;
        Asn1IntegerSet(context, signedData->version, 1);
        SetAlgorithm(context,
                     PushOwned(context, signedData->digestAlgorithms, X509AlgorithmNew(context),
                               X509AlgorithmFree),
                     kNidSha1WithRsa);

        Pkcs7ContentInfo* data = signedData->contentInfo;
        SetContentType(context, data, kNidPkcs7Data);
        auto* dataContent = Asn1OctetStringNew(context);
        data->content = dataContent;
        SetPlaceholder(context, dataContent, kDataContentLength);

        signedData->certificates = Asn1StackNew(context);
        PushOwned(context, signedData->certificates,
                  static_cast<X509Certificate*>(
                      Asn1Dup(context, Asn1ErasedEncode<X509Certificate, X509CertEncode>,
                              Asn1ErasedDecode<X509Certificate, X509CertDecode>, pair->certificate)),
                  X509CertFree);

        Pkcs7SignerInfo* signer =
            PushOwned(context, signedData->signerInfos, Pkcs7SignerInfoNew(context), Pkcs7SignerInfoFree);
        Asn1IntegerSet(context, signer->version, 1);
        Pkcs7IssuerSerialFree(context, signer->issuerSerial);
        signer->issuerSerial = nullptr;
        signer->issuerSerial = Pkcs7IssuerSerialFromCert(context, pair->certificate);
        SetAlgorithm(context, signer->digestAlgorithm, kNidSha1WithRsa);
        SetAlgorithm(context, signer->digestEncryptionAlgorithm, kNidRsaEncryption);
        SetPlaceholder(context, signer->encryptedDigest, k);

        const int size = Pkcs7ContentInfoEncode(info, nullptr);
        info->encoding = static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(size) + kPkcs7Padding));
        std::memset(info->encoding, 0, static_cast<size_t>(size) + kPkcs7Padding);
        info->reservedLength = size + kPkcs7Padding;
        uint8_t* out = info->encoding;
        Pkcs7ContentInfoEncode(info, &out);
      },
      [&] { Pkcs7ContentInfoFree(context, info); });
  return info;
}

// The raw value: a k-byte OCTET STRING and one zero byte; the certificate
// gets its own encoding for the dictionary's Cert.
SigValue* BuildRawValue(EngineContext* context, CertKeyPair* pair, int k) {
  SigValue* value = SigValueNew(context);
  EngineTry(
      context,
      [&] {
        SetPlaceholder(context, value->signature, k);
        const int size = Asn1OctetStringEncode(value->signature, nullptr);
        value->encoding = static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(size) + 1));
        std::memset(value->encoding, 0, static_cast<size_t>(size) + 1);
        value->encodingLength = size + 1;
        uint8_t* out = value->encoding;
        Asn1OctetStringEncode(value->signature, &out);

        X509Certificate* certificate = pair->certificate;
        const int certificateSize = X509CertEncode(certificate, nullptr);
        auto* encoding = static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(certificateSize)));
        uint8_t* certificateOut = encoding;
        X509CertEncode(certificate, &certificateOut);
        EngineFree(context, certificate->encoding);
        certificate->encoding = encoding;
        certificate->encodingLength = certificateSize;
      },
      [&] { SigValueFree(context, value); });
  return value;
}

// Encodes the filled-in value over its placeholder encoding, which has the
// same size; the trailing zero bytes stay. Returns the bytes for Contents.
const uint8_t* EncodeOverPlaceholder(SignatureRecord* record, int* length) {
  EngineContext* context = record->context;
  if (record->valuePkcs7) {
    auto* info = static_cast<Pkcs7ContentInfo*>(record->value);
    if (Pkcs7ContentInfoEncode(info, nullptr) != info->reservedLength - kPkcs7Padding) {
      RaiseError(context, err::kOther);
    }
    uint8_t* out = info->encoding;
    Pkcs7ContentInfoEncode(info, &out);
    *length = static_cast<int>(info->reservedLength);
    return info->encoding;
  }
  auto* value = static_cast<SigValue*>(record->value);
  if (Asn1OctetStringEncode(value->signature, nullptr) != value->encodingLength - 1) {
    RaiseError(context, err::kOther);
  }
  uint8_t* out = value->encoding;
  Asn1OctetStringEncode(value->signature, &out);
  *length = value->encodingLength;
  return value->encoding;
}

}  // namespace

void SigPrepareValue(SignatureRecord* record) {
  EngineContext* context = record->context;
  const int k = RsaKeyModulusBytes(record->keyPair->key);
  if (k <= 0 || k > kRsaMaxModulusBytes) RaiseError(context, err::kOther);
  void* value = record->pkcs7 ? static_cast<void*>(BuildPkcs7Value(context, record->keyPair, k))
                              : static_cast<void*>(BuildRawValue(context, record->keyPair, k));
  if (record->valuePkcs7) {
    Pkcs7ContentInfoFree(context, static_cast<Pkcs7ContentInfo*>(record->value));
  } else {
    SigValueFree(context, static_cast<SigValue*>(record->value));
  }
  record->value = value;
  record->valuePkcs7 = record->pkcs7 ? 1 : 0;
}

void SigSign(EngineDocument* document, uint8_t* digest, int digestLength) {
  SignatureRecord* record = SigArmedRecord(document);
  if (!record || !record->value || !record->signatureDict ||
      record->signatureDict->kind != kCosDict) {
    return;
  }
  EngineContext* context = document->context;
  const RsaKey* key = record->keyPair->key;
  const int k = RsaKeyModulusBytes(key);
  Asn1String* placeholder = nullptr;
  if (record->valuePkcs7) {
    auto* signedData = static_cast<Pkcs7SignedData*>(static_cast<Pkcs7ContentInfo*>(record->value)->content);
    Asn1StringSet(context, static_cast<Asn1String*>(signedData->contentInfo->content), digest,
                  digestLength);
    // Without authenticated attributes the signer signs the digest of the
    // data content, which is itself a digest.
    Sha1Context sha;
    Sha1Init(&sha);
    Sha1Update(&sha, digest, static_cast<size_t>(digestLength));
    Sha1Final(&sha, digest);
    digestLength = kSha1DigestLength;
    placeholder = static_cast<Pkcs7SignerInfo*>(Asn1StackGet(signedData->signerInfos, 0))->encryptedDigest;
  } else {
    placeholder = static_cast<SigValue*>(record->value)->signature;
  }
  auto* signature = static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(k) + 1));
  EngineFinally(
      context,
      [&] {
        int length = 0;
        RsaSign(context, kNidSha1, digest, digestLength, signature, &length, key);
        if (length != k) RaiseError(context, err::kOther);
        Asn1StringSet(context, placeholder, signature, length);
        int contentsLength = 0;
        const uint8_t* contents = EncodeOverPlaceholder(record, &contentsLength);
        CosObject* string = CosNewString(document, 0, contents, static_cast<uint32_t>(contentsLength));
        CosStringSetHex(string, 1);
        CosDictPutOrFree(record->signatureDict, kNameContents, string);
      },
      [&] {
        SecureZero(signature, static_cast<size_t>(k) + 1);
        EngineFree(context, signature);
      });
}

}  // namespace tavex
