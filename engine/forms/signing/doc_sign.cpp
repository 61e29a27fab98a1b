/*
 * Three entry points differ only in how they load the certificate and key pair, and each hands a
 * loader lambda to one shared routine. That routine makes a new signature record on the document
 * and fills in an empty signer name, the reason, the field name, the format flag and page 1. Only
 * then does it load the pair, so a load that raises leaves the record in place without a key.
 * Attaching runs under EngineFinally.
 */
#include "engine/forms/signing/doc_sign.h"

#include "engine/signing/signature/signature.h"

namespace tavex {
namespace {

template <class LoadPair>
void SignWithPfx(EngineDocument* document, const char* fieldName, const char* reason,
                 uint8_t pkcs7, LoadPair&& loadPair) {
  EngineContext* context = document->context;
  SignatureRecord* record = DocNewSignature(document);
  SigSetName(record, "");
  SigSetReason(record, reason);
  SigSetFieldName(record, fieldName);
  // Any nonzero pkcs7 is stored as 1.
  record->pkcs7 = pkcs7 ? 1 : 0;
  record->pageNumber = 1;
  CertKeyPair* pair = loadPair(context);
  // CertKeyFree runs whether DocAttachSignature returns or raises, so the loaded pair is released
  // here in both cases.
  EngineFinally(
      context, [&] { DocAttachSignature(document, pair); }, [&] { CertKeyFree(context, pair); });
}

}  // namespace

void DocSignWithPfxMemory(EngineDocument* document, const void* bytes, uint32_t length,
                          const char* fieldName, const char* reason, uint8_t pkcs7,
                          const char* password) {
  SignWithPfx(document, fieldName, reason, pkcs7, [&](EngineContext* context) {
    return PfxLoadMemory(context, bytes, length, password);
  });
}

void DocSignWithPfxFile(EngineDocument* document, const char* path, const char* fieldName,
                        const char* reason, uint8_t pkcs7, const char* password) {
  SignWithPfx(document, fieldName, reason, pkcs7, [&](EngineContext* context) {
    return PfxLoadFile(context, path, password);
  });
}

void DocSignWithPfxStream(EngineDocument* document, EngineStream* stream, const char* fieldName,
                          const char* reason, uint8_t pkcs7, const char* password) {
  SignWithPfx(document, fieldName, reason, pkcs7, [&](EngineContext* context) {
    return PfxLoadStream(context, stream, password);
  });
}

}  // namespace tavex
