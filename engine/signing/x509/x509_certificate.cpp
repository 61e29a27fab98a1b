// Certificates: the to-be-signed part and its members, the certificate
// kept as the bytes it was decoded from, and the two queries of the
// signing code.
#include <cstring>

#include "engine/signing/x509/x509.h"
#include "engine/signing/x509/x509_detail.h"

namespace tavex {
namespace {

// Type-erased adapters let the generic SET OF / SEQUENCE OF helpers call the typed extension
// encode, decode and free functions on each stack element.
constexpr auto kExtensionEncoder = Asn1ErasedEncode<X509Extension, X509ExtensionEncode>;
constexpr auto kExtensionDecoder = Asn1ErasedDecode<X509Extension, X509ExtensionDecode>;
constexpr auto kExtensionFree = Asn1ErasedFree<X509Extension, X509ExtensionFree>;

// A BIT STRING under an implicit context tag (identifier 0x80 | number).
int EncodeImplicitBitString(const Asn1String* bits, uint8_t** output, int number) {
  if (!bits) return 0;
  // The first pass, with a null output, only measures the content length that the header needs.
  const int content = Asn1BitStringEncodeContent(bits, nullptr);
  if (output) {
    Asn1PutHeader(output, 0, content, number, kAsn1ContextSpecific);
    Asn1BitStringEncodeContent(bits, output);
  }
  return Asn1EncodedSize(0, content, number);
}

// The header is read by hand rather than through a tagged decoder because the tag is implicit;
// callers peek for 0x81 or 0x82 before calling. The input pointer is advanced past exactly the
// header plus its stated content length.
Asn1String* DecodeImplicitBitString(EngineContext* context, Asn1String** slot,
                                    const uint8_t** input, int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return Asn1BitStringNew(context); },
      [&](Asn1String* bits) { Asn1StringFree(context, bits); },
      [&](Asn1String* bits) {
        const uint8_t* in = *input;
        const Asn1Header header = Asn1ReadHeader(context, &in, &available);
        // A BIT STRING's content always carries at least its unused-bits octet, so a zero length
        // cannot be valid.
        if (header.length == 0) RaiseError(context, err::kAsn1LengthMismatch);
        Asn1BitStringDecodeContent(context, bits, in, static_cast<int>(header.length));
        *input = in + header.length;
      });
}

}  // namespace

// Encoded as a SEQUENCE OF, not a SET, because kTagSequence is passed as the outer tag.
int X509ExtensionsEncode(const Asn1Stack* extensions, uint8_t** output) {
  return Asn1SetOfEncode(extensions, output, kExtensionEncoder, 0, kAsn1Universal, kTagSequence);
}

Asn1Stack* X509ExtensionsDecode(EngineContext* context, Asn1Stack** slot, const uint8_t** input,
                                int64_t available) {
  return Asn1SetOfDecode(context, slot, input, available, kAsn1Universal, kTagSequence,
                         kExtensionDecoder, kExtensionFree);
}

// Each element is released through the erased extension free; the context argument is not needed
// here.
void X509ExtensionsFree(EngineContext* context, Asn1Stack* extensions) {
  (void)context;
  Asn1StackFreeAll(extensions, kExtensionFree);
}

// Both pointers are nulled before any allocation, so if the second time fails, the cleanup free
// sees null rather than garbage for the member never created.
X509Validity* X509ValidityNew(EngineContext* context) {
  auto* validity = static_cast<X509Validity*>(EngineAlloc(context, sizeof(X509Validity)));
  *validity = X509Validity{nullptr, nullptr};
  EngineTry(
      context,
      [&] {
        validity->notBefore = Asn1UtcTimeNew(context);
        validity->notAfter = Asn1UtcTimeNew(context);
      },
      [&] { X509ValidityFree(context, validity); });
  return validity;
}

void X509ValidityFree(EngineContext* context, X509Validity* validity) {
  if (!validity) return;
  Asn1StringFree(context, validity->notBefore);
  Asn1StringFree(context, validity->notAfter);
  EngineFree(context, validity);
}

int X509ValidityEncode(const X509Validity* validity, uint8_t** output) {
  if (!validity) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    return Asn1TimeEncode(validity->notBefore, out) + Asn1TimeEncode(validity->notAfter, out);
  });
}

// Both times are required and are read in order, notBefore and then notAfter; a missing one fails
// the whole SEQUENCE.
X509Validity* X509ValidityDecode(EngineContext* context, X509Validity** slot,
                                 const uint8_t** input, int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return X509ValidityNew(context); },
      [&](X509Validity* validity) { X509ValidityFree(context, validity); },
      [&](X509Validity* validity) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1TimeDecode(context, &validity->notBefore, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1TimeDecode(context, &validity->notAfter, in, left);
          });
        });
      });
}

// The key member starts null and is filled lazily by X509GetPublicKey, which uses it as a cache of
// the parsed RSA key.
X509PublicKeyInfo* X509PublicKeyInfoNew(EngineContext* context) {
  auto* info = static_cast<X509PublicKeyInfo*>(EngineAlloc(context, sizeof(X509PublicKeyInfo)));
  *info = X509PublicKeyInfo{nullptr, nullptr, nullptr};
  EngineTry(
      context,
      [&] {
        info->algorithm = X509AlgorithmNew(context);
        info->publicKey = Asn1BitStringNew(context);
      },
      [&] { X509PublicKeyInfoFree(context, info); });
  return info;
}

void X509PublicKeyInfoFree(EngineContext* context, X509PublicKeyInfo* info) {
  if (!info) return;
  X509AlgorithmFree(context, info->algorithm);
  Asn1StringFree(context, info->publicKey);
  // Also frees the cached RSA key, so a pointer returned by X509GetPublicKey becomes invalid once
  // the info is freed.
  RsaKeyFree(context, info->key);
  EngineFree(context, info);
}

// Only the algorithm and the raw bit string are written; the cached key is never encoded.
int X509PublicKeyInfoEncode(const X509PublicKeyInfo* info, uint8_t** output) {
  if (!info) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    return X509AlgorithmEncode(info->algorithm, out) + Asn1BitStringEncode(info->publicKey, out);
  });
}

X509PublicKeyInfo* X509PublicKeyInfoDecode(EngineContext* context, X509PublicKeyInfo** slot,
                                           const uint8_t** input, int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return X509PublicKeyInfoNew(context); },
      [&](X509PublicKeyInfo* info) { X509PublicKeyInfoFree(context, info); },
      [&](X509PublicKeyInfo* info) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509AlgorithmDecode(context, &info->algorithm, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1BitStringDecode(context, &info->publicKey, in, left);
          });
        });
      });
}

// critical starts at 0, which the encoder treats as not critical and omits.
X509Extension* X509ExtensionNew(EngineContext* context) {
  auto* extension = static_cast<X509Extension*>(EngineAlloc(context, sizeof(X509Extension)));
  *extension = X509Extension{nullptr, 0, nullptr};
  EngineTry(
      context,
      [&] {
        extension->identifier = Asn1ObjNew(context);
        extension->value = Asn1OctetStringNew(context);
      },
      [&] { X509ExtensionFree(context, extension); });
  return extension;
}

void X509ExtensionFree(EngineContext* context, X509Extension* extension) {
  if (!extension) return;
  Asn1ObjFree(context, extension->identifier);
  Asn1StringFree(context, extension->value);
  EngineFree(context, extension);
}

// The BOOLEAN is written only when critical is non-zero, so a false flag produces no bytes at all
// rather than an explicit FALSE.
int X509ExtensionEncode(const X509Extension* extension, uint8_t** output) {
  if (!extension) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    return Asn1ObjEncode(extension->identifier, out) +
           (extension->critical ? Asn1BooleanEncode(static_cast<uint8_t>(extension->critical), out)
                                : 0) +
           Asn1OctetStringEncode(extension->value, out);
  });
}

X509Extension* X509ExtensionDecode(EngineContext* context, X509Extension** slot,
                                   const uint8_t** input, int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return X509ExtensionNew(context); },
      [&](X509Extension* extension) { X509ExtensionFree(context, extension); },
      [&](X509Extension* extension) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1ObjDecode(context, &extension->identifier, in, left);
          });
          // The flag is reset before peeking because the BOOLEAN is optional and the slot may hold
          // an earlier decode.
          extension->critical = 0;
          if (Asn1CursorPeek(cursor, kTagBoolean)) {
            // The decoded boolean is not stored in an object; the value returned through
            // Asn1DecodeMember becomes the flag.
            extension->critical = Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
              return Asn1BooleanDecode(context, nullptr, in, left);
            });
          }
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1OctetStringDecode(context, &extension->value, in, left);
          });
        });
      });
}

// Zeroing first leaves the optional members (version, both unique ids, extensions) null, and lets
// the cleanup free run safely on a partly built TBS.
X509Tbs* X509TbsNew(EngineContext* context) {
  auto* tbs = static_cast<X509Tbs*>(EngineAlloc(context, sizeof(X509Tbs)));
  std::memset(tbs, 0, sizeof(X509Tbs));
  EngineTry(
      context,
      [&] {
        tbs->serialNumber = Asn1IntegerNew(context);
        tbs->signature = X509AlgorithmNew(context);
        tbs->issuer = X509NameNew(context);
        tbs->validity = X509ValidityNew(context);
        tbs->subject = X509NameNew(context);
        tbs->publicKeyInfo = X509PublicKeyInfoNew(context);
      },
      [&] { X509TbsFree(context, tbs); });
  return tbs;
}

void X509TbsFree(EngineContext* context, X509Tbs* tbs) {
  if (!tbs) return;
  Asn1StringFree(context, tbs->version);
  Asn1StringFree(context, tbs->serialNumber);
  X509AlgorithmFree(context, tbs->signature);
  X509NameFree(context, tbs->issuer);
  X509ValidityFree(context, tbs->validity);
  X509NameFree(context, tbs->subject);
  X509PublicKeyInfoFree(context, tbs->publicKeyInfo);
  Asn1StringFree(context, tbs->issuerUniqueId);
  Asn1StringFree(context, tbs->subjectUniqueId);
  X509ExtensionsFree(context, tbs->extensions);
  EngineFree(context, tbs);
}

// Optional parts appear only when set. The version goes under explicit [0] only if present, and
// the unique ids under implicit [1] and [2] drop out when null. Extensions go under explicit [3]
// only when the stack has at least one entry. An empty stack is omitted rather than written as an
// empty wrapper.
int X509TbsEncode(const X509Tbs* tbs, uint8_t** output) {
  if (!tbs) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    int size = 0;
    if (tbs->version) {
      size += Asn1EncodeExplicit(out, 0, [&](uint8_t** o) { return Asn1IntegerEncode(tbs->version, o); });
    }
    size += Asn1IntegerEncode(tbs->serialNumber, out) + X509AlgorithmEncode(tbs->signature, out) +
            X509NameEncode(tbs->issuer, out) + X509ValidityEncode(tbs->validity, out) +
            X509NameEncode(tbs->subject, out) + X509PublicKeyInfoEncode(tbs->publicKeyInfo, out) +
            EncodeImplicitBitString(tbs->issuerUniqueId, out, 1) +
            EncodeImplicitBitString(tbs->subjectUniqueId, out, 2);
    if (Asn1StackCount(tbs->extensions) > 0) {
      size += Asn1EncodeExplicit(out, 3, [&](uint8_t** o) { return X509ExtensionsEncode(tbs->extensions, o); });
    }
    return size;
  });
}

// The version read from [0] gates the later optional fields. For example, INTEGER 2 gives version
// 2, which allows the unique ids and the extensions; INTEGER 1 allows only the unique ids. With no
// [0] at all, version stays 0 and neither is read.
X509Tbs* X509TbsDecode(EngineContext* context, X509Tbs** slot, const uint8_t** input,
                       int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return X509TbsNew(context); },
      [&](X509Tbs* tbs) { X509TbsFree(context, tbs); },
      [&](X509Tbs* tbs) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          int version = 0;
          if (Asn1CursorPeek(cursor, 0xA0)) {
            Asn1DecodeExplicit(context, cursor, [&](const uint8_t** in, int64_t left) {
              Asn1IntegerDecode(context, &tbs->version, in, left);
            });
            // Only the first content byte is taken as the version number, and an empty INTEGER
            // counts as 0.
            version = tbs->version->length > 0 ? tbs->version->data[0] : 0;
          } else {
            // Without a version field, any version left over from an earlier decode into the same
            // slot is dropped so it cannot be re-encoded.
            Asn1StringFree(context, tbs->version);
            tbs->version = nullptr;
          }
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1IntegerDecode(context, &tbs->serialNumber, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509AlgorithmDecode(context, &tbs->signature, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509NameDecode(context, &tbs->issuer, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509ValidityDecode(context, &tbs->validity, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509NameDecode(context, &tbs->subject, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509PublicKeyInfoDecode(context, &tbs->publicKeyInfo, in, left);
          });
          if (version >= 1) {
            // Old unique ids are cleared first so a reused slot never keeps ids that this encoding
            // lacks.
            Asn1StringFree(context, tbs->issuerUniqueId);
            Asn1StringFree(context, tbs->subjectUniqueId);
            tbs->issuerUniqueId = tbs->subjectUniqueId = nullptr;
            if (Asn1CursorPeek(cursor, 0x81, kAsn1Constructed)) {
              Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
                return DecodeImplicitBitString(context, &tbs->issuerUniqueId, in, left);
              });
            }
            if (Asn1CursorPeek(cursor, 0x82, kAsn1Constructed)) {
              Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
                return DecodeImplicitBitString(context, &tbs->subjectUniqueId, in, left);
              });
            }
          }
          if (version >= 2) {
            // Extensions from an earlier decode are dropped before the optional [3] is looked for,
            // so after this step the stack reflects only this input.
            X509ExtensionsFree(context, tbs->extensions);
            tbs->extensions = nullptr;
            if (Asn1CursorPeek(cursor, 0xA3)) {
              Asn1DecodeExplicit(context, cursor, [&](const uint8_t** in, int64_t left) {
                X509ExtensionsDecode(context, &tbs->extensions, in, left);
              });
            }
          }
        });
      });
}

// encoding starts null with length 0, so a fresh certificate is encoded from its fields.
X509Certificate* X509CertNew(EngineContext* context) {
  auto* certificate = static_cast<X509Certificate*>(EngineAlloc(context, sizeof(X509Certificate)));
  *certificate = X509Certificate{nullptr, nullptr, nullptr, nullptr, 0};
  EngineTry(
      context,
      [&] {
        certificate->tbs = X509TbsNew(context);
        certificate->signatureAlgorithm = X509AlgorithmNew(context);
        certificate->signature = Asn1BitStringNew(context);
      },
      [&] { X509CertFree(context, certificate); });
  return certificate;
}

void X509CertFree(EngineContext* context, X509Certificate* certificate) {
  if (!certificate) return;
  X509TbsFree(context, certificate->tbs);
  X509AlgorithmFree(context, certificate->signatureAlgorithm);
  Asn1StringFree(context, certificate->signature);
  // Also releases the cached copy of the bytes the certificate was decoded from.
  EngineFree(context, certificate->encoding);
  EngineFree(context, certificate);
}

// When a decoded encoding is cached, it is copied out verbatim and the fields are ignored, so
// edits made to tbs after decoding do not appear in the output. With a null output, only the
// length is returned and nothing is copied.
int X509CertEncode(const X509Certificate* certificate, uint8_t** output) {
  if (!certificate) return 0;
  if (certificate->encoding) {
    const int length = static_cast<int>(certificate->encodingLength);
    if (output) {
      std::memcpy(*output, certificate->encoding, static_cast<size_t>(length));
      *output += length;
    }
    return length;
  }
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    return X509TbsEncode(certificate->tbs, out) +
           X509AlgorithmEncode(certificate->signatureAlgorithm, out) +
           Asn1BitStringEncode(certificate->signature, out);
  });
}

X509Certificate* X509CertDecode(EngineContext* context, X509Certificate** slot,
                                const uint8_t** input, int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return X509CertNew(context); },
      [&](X509Certificate* certificate) { X509CertFree(context, certificate); },
      [&](X509Certificate* certificate) {
        // The start is recorded before decoding so the exact bytes consumed can be copied
        // afterwards.
        const uint8_t* start = *input;
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509TbsDecode(context, &certificate->tbs, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509AlgorithmDecode(context, &certificate->signatureAlgorithm, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1BitStringDecode(context, &certificate->signature, in, left);
          });
        });
        // The bytes consumed equal the whole certificate. For example, a header 30 82 03 10 plus
        // 0x310 = 784 content bytes gives 4 + 784 = 788 bytes.
        const int64_t length = *input - start;
        auto* encoding = static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(length)));
        std::memcpy(encoding, start, static_cast<size_t>(length));
        // Any encoding cached by an earlier decode into the same slot is released before being
        // replaced.
        EngineFree(context, certificate->encoding);
        certificate->encoding = encoding;
        certificate->encodingLength = length;
      });
}

// Raises an error if any link down to the raw public key bits is missing. Otherwise it returns the
// cached key when one exists, and if not, parses the bit string as an RSA public key, but only
// when the algorithm OID maps to rsaEncryption. The returned key stays owned by the public key
// info and is freed with it, so the caller must not free it.
RsaKey* X509GetPublicKey(EngineContext* context, X509Certificate* certificate) {
  if (!certificate || !certificate->tbs || !certificate->tbs->publicKeyInfo ||
      !certificate->tbs->publicKeyInfo->publicKey) {
    RaiseError(context, err::kAsn1InvalidObject);
  }
  X509PublicKeyInfo* info = certificate->tbs->publicKeyInfo;
  if (info->key) return info->key;
  if (Asn1NidFromObj(info->algorithm->algorithm) != kNidRsaEncryption) {
    RaiseError(context, err::kAsn1NotImplemented);
  }
  const uint8_t* in = info->publicKey->data;
  info->key = RsaPublicKeyDecode(context, nullptr, &in, info->publicKey->length);
  return info->key;
}

// Returns 1 only when both the modulus and the public exponent are present on each side and match
// byte for byte. A missing value, a different length (even one caused by a leading zero byte) or
// any differing byte gives 0. The comparison covers only the public half of the key.
int X509CertMatchesKey(EngineContext* context, X509Certificate* certificate, const RsaKey* key) {
  const RsaKey* publicKey = X509GetPublicKey(context, certificate);
  const auto same = [](const Asn1String* a, const Asn1String* b) {
    return a && b && a->length == b->length &&
           std::memcmp(a->data, b->data, static_cast<size_t>(a->length)) == 0;
  };
  return same(publicKey->modulus, key->modulus) &&
                 same(publicKey->publicExponent, key->publicExponent)
             ? 1
             : 0;
}

// Checks the private key before comparing it with the certificate, so a damaged key is reported as
// such rather than as a mismatch. Any non-damaged state from RsaKeyCheckPrivate is passed back to
// the caller.
RsaKeyState X509CertCheckKey(EngineContext* context, X509Certificate* certificate, const RsaKey* key) {
  const RsaKeyState state = RsaKeyCheckPrivate(context, key);
  if (state == RsaKeyState::kDamaged) RaiseError(context, err::kPrivateKeyDamaged);
  if (!X509CertMatchesKey(context, certificate, key)) RaiseError(context, err::kCertificateKeyMismatch);
  return state;
}

// Returns a NUL-terminated copy of the first commonName value in the subject, allocated with
// EngineAlloc and owned by the caller. It returns null when there is no certificate, no TBS, no
// subject or no such entry. The bytes are copied raw, with no character-set conversion; a
// zero-length value yields a one-byte empty string.
char* X509GetSubjectCommonName(EngineContext* context, const X509Certificate* certificate) {
  const X509Name* subject = certificate && certificate->tbs ? certificate->tbs->subject : nullptr;
  const int count = subject ? Asn1StackCount(subject->entries) : 0;
  for (int n = 0; n < count; ++n) {
    const auto* entry = static_cast<const X509NameEntry*>(Asn1StackGet(subject->entries, n));
    if (Asn1NidFromObj(entry->type) != kNidCommonName) continue;
    const int length = entry->value->length;
    auto* text = static_cast<char*>(EngineAlloc(context, static_cast<size_t>(length) + 1));
    std::memset(text, 0, static_cast<size_t>(length) + 1);
    if (length > 0) std::memcpy(text, entry->value->data, static_cast<size_t>(length));
    return text;
  }
  return nullptr;
}

}  // namespace tavex
