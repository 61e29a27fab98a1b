// The pending signature of a document: its record, the certificate and key
// it signs with, the key files they come from, and the objects and value the
// signed save writes. Nothing is signed until the document is saved; the
// signed save itself is in signed_save.h.
#pragma once

#include <cstdint>
#include <ctime>

#include "engine/core/document/document.h"
#include "engine/signing/pkcs7/pkcs7.h"

namespace tavex {

// A certificate with the private key that belongs to it; both owned.
struct CertKeyPair {
  X509Certificate* certificate;
  RsaKey* key;
};

// The raw format's value: the PKCS#1 signature as an OCTET STRING, and its
// DER encoding followed by one zero byte.
struct SigValue {
  Asn1String* signature;
  uint8_t* encoding;
  int encodingLength;
};

struct SignatureRecord {
  EngineContext* context;
  char* signerName;  // owned, or null
  char* reason;      // owned, or null
  char* fieldName;   // owned, or null: the widget's T
  int32_t pageNumber;  // 1-based page that receives the widget
  double rect[4];      // left, bottom, right, top of the widget, in points
  uint8_t pkcs7;       // 1 "adbe.pkcs7.sha1", 0 "adbe.x509.rsa_sha1"
  // The prepared value: a Pkcs7ContentInfo when valuePkcs7 is set, else a
  // SigValue; null until prepared. valuePkcs7 is the format the value was
  // prepared in, so a flag changed afterwards never misreads it.
  void* value;
  uint8_t valuePkcs7;
  CertKeyPair* keyPair;
  // Made during the save; owned by the document's object table.
  CosObject* widget;
  CosObject* signatureDict;
};

// The length of the signing time text "D:YYYYMMDDHHMMSS+HH'MM'".
inline constexpr int kSigTimeLength = 23;

SignatureRecord* SigNew(EngineContext* context);
void SigFree(EngineContext* context, SignatureRecord* record);
// Replace the text with a copy; a null record or text changes nothing.
void SigSetName(SignatureRecord* record, const char* text);
void SigSetReason(SignatureRecord* record, const char* text);
void SigSetFieldName(SignatureRecord* record, const char* text);

CertKeyPair* CertKeyNew(EngineContext* context);
void CertKeyFree(EngineContext* context, CertKeyPair* pair);
SigValue* SigValueNew(EngineContext* context);
void SigValueFree(EngineContext* context, SigValue* value);
// Gives the record duplicates of the pair's certificate and key (the caller
// keeps its pair); the certificate's commonName, when it has one, becomes
// the signer name. On failure the record keeps what it had.
void SigSetCertKey(EngineContext* context, SignatureRecord* record, const CertKeyPair* pair);

// A new pair from a PKCS#12 key file: the private key and the certificate
// that belongs to it. A wrong password raises 0x50007; a file protected by
// other than the legacy algorithms (PBES2, a MAC other than SHA-1)
// 0x1001B "Unsupported encrypt Algorithm"; other unsupported content
// 0x50006.
CertKeyPair* PfxLoadStream(EngineContext* context, EngineStream* stream, const char* password);
CertKeyPair* PfxLoadFile(EngineContext* context, const char* path, const char* password);
CertKeyPair* PfxLoadMemory(EngineContext* context, const void* bytes, uint32_t size,
                           const char* password);

// Replaces the document's pending signature by a new record, which it
// returns; signing is disarmed until a key pair is attached.
SignatureRecord* DocNewSignature(EngineDocument* document);
// Gives the pending record a copy of the pair and prepares its value, then
// arms signing at the next save. Refused before anything changes: no
// pending record, a pair without certificate or key, or a certificate whose
// public key is not the key's (0x50002); a key above 1024 bits (0x50006
// "Not Implemented").
void DocAttachSignature(EngineDocument* document, const CertKeyPair* pair);

// Each of these does nothing unless signing is armed and a record pends.
// Prepares the value with placeholders of the final sizes.
void SigBuildSkeleton(EngineDocument* document);
// The signature dictionary, the widget, the AcroForm entries and the page's
// Annots entry; a page number outside the document raises 7 before the
// widget is made.
void SigWriteDictionary(EngineDocument* document);
void SigWriteWidget(EngineDocument* document);
void SigAddToAcroForm(EngineDocument* document);
void SigAddToPage(EngineDocument* document);
// ByteRange becomes [0 second third fourth], written as wide as the
// placeholder it replaces.
void SigPatchByteRange(EngineDocument* document, int32_t second, int32_t third, int32_t fourth);
// Signs the 20-byte SHA-1 of the byte ranges and puts the value into the
// dictionary's Contents; in PKCS#7 mode the digest buffer is overwritten
// with the digest actually signed.
void SigSign(EngineDocument* document, uint8_t* digest, int digestLength);

// The signing time of instant in local time with its offset from UTC,
// "D:YYYYMMDDHHMMSS+HH'MM'" and a NUL.
void SigFormatTime(time_t instant, char text[kSigTimeLength + 1]);

}  // namespace tavex
