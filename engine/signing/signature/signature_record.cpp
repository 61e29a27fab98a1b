// The signature record, its key pair and raw value, and arming a document
// for signing at its next save.
#include <cstring>

#include "engine/signing/asn1/asn1_codec.h"
#include "engine/signing/signature/signature_detail.h"
#include "engine/signing/signing_extension.h"

namespace tavex {
namespace {

// Copies the text with its NUL into a buffer from the context's allocator.
char* CopyText(EngineContext* context, const char* text) {
  const size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(EngineAlloc(context, size));
  std::memcpy(copy, text, size);
  return copy;
}

// The copy is made before the old text is freed, so text may point into the slot's own string. A
// null record or text changes nothing.
void ReplaceText(SignatureRecord* record, char*& slot, const char* text) {
  if (!record || !text) return;
  char* copy = CopyText(record->context, text);
  EngineFree(record->context, slot);
  slot = copy;
}

// The type to free follows valuePkcs7, the format the value was made in, not the record's pkcs7
// flag.
void FreeValue(SignatureRecord* record) {
  if (record->valuePkcs7) {
    Pkcs7ContentInfoFree(record->context, static_cast<Pkcs7ContentInfo*>(record->value));
  } else {
    SigValueFree(record->context, static_cast<SigValue*>(record->value));
  }
  record->value = nullptr;
}

// Everything the save will need from the pair, checked before the document
// changes: a certificate, a private key whose parts agree and which the
// fixed-size arithmetic holds (at most 1024 bits), and a certificate that
// carries this very key.
void CheckPair(EngineContext* context, const CertKeyPair* pair) {
  // A missing pair, certificate or key is refused before any state changes.
  if (!pair || !pair->certificate || !pair->key) RaiseError(context, err::kAsn1InvalidObject);
  // A key too large for the fixed-size arithmetic is refused with kAsn1NotImplemented.
  if (X509CertCheckKey(context, pair->certificate, pair->key) == RsaKeyState::kBeyondArithmetic) {
    RaiseError(context, err::kAsn1NotImplemented);
  }
}

}  // namespace

SignatureRecord* SigNew(EngineContext* context) {
  // The defaults are page 1, an empty rectangle, the raw format, no texts and no value.
  auto* record = static_cast<SignatureRecord*>(EngineAlloc(context, sizeof(SignatureRecord)));
  *record = SignatureRecord{context, nullptr, nullptr, nullptr, 1, {0, 0, 0, 0}, 0,
                            nullptr, 0, nullptr, nullptr, nullptr};
  // The record starts with an empty pair; if that allocation raises, the record is freed.
  EngineTry(
      context, [&] { record->keyPair = CertKeyNew(context); }, [&] { EngineFree(context, record); });
  return record;
}

void SigFree(EngineContext* context, SignatureRecord* record) {
  if (!record) return;
  EngineFree(context, record->signerName);
  EngineFree(context, record->reason);
  EngineFree(context, record->fieldName);
  FreeValue(record);
  CertKeyFree(context, record->keyPair);
  EngineFree(context, record);
}

void SigSetName(SignatureRecord* record, const char* text) {
  if (record) ReplaceText(record, record->signerName, text);
}

void SigSetReason(SignatureRecord* record, const char* text) {
  if (record) ReplaceText(record, record->reason, text);
}

void SigSetFieldName(SignatureRecord* record, const char* text) {
  if (record) ReplaceText(record, record->fieldName, text);
}

CertKeyPair* CertKeyNew(EngineContext* context) {
  auto* pair = static_cast<CertKeyPair*>(EngineAlloc(context, sizeof(CertKeyPair)));
  *pair = CertKeyPair{nullptr, nullptr};
  return pair;
}

void CertKeyFree(EngineContext* context, CertKeyPair* pair) {
  if (!pair) return;
  X509CertFree(context, pair->certificate);
  RsaKeyFree(context, pair->key);
  EngineFree(context, pair);
}

SigValue* SigValueNew(EngineContext* context) {
  auto* value = static_cast<SigValue*>(EngineAlloc(context, sizeof(SigValue)));
  *value = SigValue{nullptr, nullptr, 0};
  EngineTry(
      context, [&] { value->signature = Asn1OctetStringNew(context); },
      [&] { EngineFree(context, value); });
  return value;
}

void SigValueFree(EngineContext* context, SigValue* value) {
  if (!value) return;
  Asn1StringFree(context, value->signature);
  EngineFree(context, value->encoding);
  EngineFree(context, value);
}

void SigSetCertKey(EngineContext* context, SignatureRecord* record, const CertKeyPair* pair) {
  // The copy is built in full before the record is touched.
  CertKeyPair* copy = CertKeyNew(context);
  char* commonName = nullptr;
  EngineTry(
      context,
      [&] {
        // Each part is duplicated by encoding it and decoding the result.
        copy->certificate = static_cast<X509Certificate*>(
            Asn1Dup(context, Asn1ErasedEncode<X509Certificate, X509CertEncode>,
                    Asn1ErasedDecode<X509Certificate, X509CertDecode>, pair->certificate));
        copy->key = static_cast<RsaKey*>(Asn1Dup(context, Asn1ErasedEncode<RsaKey, RsaPrivateKeyEncode>,
                                                 Asn1ErasedDecode<RsaKey, RsaPrivateKeyDecode>,
                                                 pair->key));
        commonName = X509GetSubjectCommonName(context, copy->certificate);
      },
      [&] { CertKeyFree(context, copy); });
  // The old pair is released only after the copy has succeeded.
  CertKeyFree(context, record->keyPair);
  record->keyPair = copy;
  // Without a commonName the signer name set before stays. A name that is found is handed over,
  // not copied.
  if (commonName) {
    EngineFree(context, record->signerName);
    record->signerName = commonName;
  }
}

SignatureRecord* DocNewSignature(EngineDocument* document) {
  EngineContext* context = document->context;
  // The new record and the extension are ready before the old record is dropped, so a failure here
  // leaves the document's pending signature as it was.
  SignatureRecord* record = SigNew(context);
  EngineTry(
      context, [&] { SigningInstallExtension(document); }, [&] { SigFree(context, record); });
  // A fresh record has no key pair yet, so signing stays off until DocAttachSignature.
  document->signOnSave = 0;
  SigFree(context, document->pendingSignature);
  document->pendingSignature = record;
  return record;
}

void DocAttachSignature(EngineDocument* document, const CertKeyPair* pair) {
  EngineContext* context = document->context;
  SignatureRecord* record = document->pendingSignature;
  if (!record) RaiseError(context, err::kAsn1InvalidObject);
  // The pair is checked before signing is disarmed, so a refused pair leaves the armed state
  // untouched.
  CheckPair(context, pair);
  // Disarmed while the record changes: a failure below leaves a record that
  // the next save must not sign with.
  document->signOnSave = 0;
  SigSetCertKey(context, record, pair);
  SigPrepareValue(record);
  // Signing is armed only after the value is prepared.
  document->signOnSave = 1;
}

void SigBuildSkeleton(EngineDocument* document) {
  // Rebuilds the value from the key pair, but only while signing is armed.
  if (SignatureRecord* record = SigArmedRecord(document)) SigPrepareValue(record);
}

}  // namespace tavex
