// Attributes and certificate revocation lists.
#include <cstring>

#include "engine/signing/x509/x509.h"
#include "engine/signing/x509/x509_detail.h"

namespace tavex {
namespace {

// Type-erased adapters that let the generic stack helpers encode, decode and free ANY values and
// revoked entries element by element.
constexpr auto kAnyEncoder = Asn1ErasedEncode<Asn1Any, Asn1AnyEncode>;
constexpr auto kAnyDecoder = Asn1ErasedDecode<Asn1Any, Asn1AnyDecode>;
constexpr auto kAnyFree = Asn1ErasedFree<Asn1Any, Asn1AnyFree>;
constexpr auto kRevokedEncoder = Asn1ErasedEncode<X509Revoked, X509RevokedEncode>;
constexpr auto kRevokedDecoder = Asn1ErasedDecode<X509Revoked, X509RevokedDecode>;
constexpr auto kRevokedFree = Asn1ErasedFree<X509Revoked, X509RevokedFree>;

// The set flag decides how values is read: as a stack of ANY values when set, or as a single ANY
// otherwise. The flag must therefore still match what values holds when this runs. The pointer is
// nulled afterwards so a following decode or free cannot release it twice.
void FreeAttributeValues(EngineContext* context, X509Attribute* attribute) {
  if (attribute->set) {
    Asn1StackFreeAll(static_cast<Asn1Stack*>(attribute->values), kAnyFree);
  } else {
    Asn1AnyFree(context, static_cast<Asn1Any*>(attribute->values));
  }
  attribute->values = nullptr;
}

}  // namespace

// values starts null with set 0, so freeing a fresh attribute takes the single-ANY path on a null
// pointer.
X509Attribute* X509AttributeNew(EngineContext* context) {
  auto* attribute = static_cast<X509Attribute*>(EngineAlloc(context, sizeof(X509Attribute)));
  *attribute = X509Attribute{nullptr, 0, nullptr};
  EngineTry(
      context, [&] { attribute->type = Asn1ObjNew(context); },
      [&] { X509AttributeFree(context, attribute); });
  return attribute;
}

void X509AttributeFree(EngineContext* context, X509Attribute* attribute) {
  if (!attribute) return;
  Asn1ObjFree(context, attribute->type);
  FreeAttributeValues(context, attribute);
  EngineFree(context, attribute);
}

// A set attribute is written as a SET OF ANY under the universal SET tag, and any other as one
// bare ANY after the type OID.
int X509AttributeEncode(const X509Attribute* attribute, uint8_t** output) {
  if (!attribute) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    return Asn1ObjEncode(attribute->type, out) +
           (attribute->set ? Asn1SetOfEncode(static_cast<const Asn1Stack*>(attribute->values), out,
                                             kAnyEncoder, 1, kAsn1Universal, kTagSet)
                           : Asn1AnyEncode(static_cast<const Asn1Any*>(attribute->values), out));
  });
}

X509Attribute* X509AttributeDecode(EngineContext* context, X509Attribute** slot,
                                   const uint8_t** input, int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return X509AttributeNew(context); },
      [&](X509Attribute* attribute) { X509AttributeFree(context, attribute); },
      [&](X509Attribute* attribute) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1ObjDecode(context, &attribute->type, in, left);
          });
          // Old values are released while set still describes them, before set is overwritten for
          // the new input.
          FreeAttributeValues(context, attribute);
          // The shape is chosen by the next identifier: 0x31 is a constructed SET, so the values
          // are decoded as a list; anything else is kept as one ANY.
          attribute->set = Asn1CursorPeek(cursor, 0x31) ? 1 : 0;
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            if (attribute->set) {
              attribute->values = Asn1SetOfDecode(context, nullptr, in, left, kAsn1Universal,
                                                  kTagSet, kAnyDecoder, kAnyFree);
            } else {
              attribute->values = Asn1AnyDecode(context, nullptr, in, left);
            }
            return 0;
          });
        });
      });
}

// extensions starts null and sequence 0; only the serial number and revocation date are created up
// front, since they are the required members.
X509Revoked* X509RevokedNew(EngineContext* context) {
  auto* revoked = static_cast<X509Revoked*>(EngineAlloc(context, sizeof(X509Revoked)));
  *revoked = X509Revoked{nullptr, nullptr, nullptr, 0};
  EngineTry(
      context,
      [&] {
        revoked->serialNumber = Asn1IntegerNew(context);
        revoked->revocationDate = Asn1TimeNew(context);
      },
      [&] { X509RevokedFree(context, revoked); });
  return revoked;
}

void X509RevokedFree(EngineContext* context, X509Revoked* revoked) {
  if (!revoked) return;
  Asn1StringFree(context, revoked->serialNumber);
  Asn1StringFree(context, revoked->revocationDate);
  X509ExtensionsFree(context, revoked->extensions);
  EngineFree(context, revoked);
}

// Writes the serial number, then the revocation date, then the entry's extensions.
int X509RevokedEncode(const X509Revoked* revoked, uint8_t** output) {
  if (!revoked) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    return Asn1IntegerEncode(revoked->serialNumber, out) +
           Asn1TimeEncode(revoked->revocationDate, out) +
           X509ExtensionsEncode(revoked->extensions, out);
  });
}

X509Revoked* X509RevokedDecode(EngineContext* context, X509Revoked** slot, const uint8_t** input,
                               int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return X509RevokedNew(context); },
      [&](X509Revoked* revoked) { X509RevokedFree(context, revoked); },
      [&](X509Revoked* revoked) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1IntegerDecode(context, &revoked->serialNumber, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1TimeDecode(context, &revoked->revocationDate, in, left);
          });
          // Entry extensions are optional and are read only when the next element is a SEQUENCE
          // (0x30).
          if (Asn1CursorPeek(cursor, 0x30)) {
            Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
              return X509ExtensionsDecode(context, &revoked->extensions, in, left);
            });
          }
        });
      });
}

// Zeroing leaves version, nextUpdate and extensions null, as these are optional, while the
// required members and an empty revoked stack are created below.
X509CrlInfo* X509CrlInfoNew(EngineContext* context) {
  auto* info = static_cast<X509CrlInfo*>(EngineAlloc(context, sizeof(X509CrlInfo)));
  std::memset(info, 0, sizeof(X509CrlInfo));
  EngineTry(
      context,
      [&] {
        info->signature = X509AlgorithmNew(context);
        info->issuer = X509NameNew(context);
        info->thisUpdate = Asn1TimeNew(context);
        info->revoked = Asn1StackNew(context);
      },
      [&] { X509CrlInfoFree(context, info); });
  return info;
}

void X509CrlInfoFree(EngineContext* context, X509CrlInfo* info) {
  if (!info) return;
  Asn1StringFree(context, info->version);
  X509AlgorithmFree(context, info->signature);
  X509NameFree(context, info->issuer);
  Asn1StringFree(context, info->thisUpdate);
  Asn1StringFree(context, info->nextUpdate);
  Asn1StackFreeAll(info->revoked, kRevokedFree);
  X509ExtensionsFree(context, info->extensions);
  EngineFree(context, info);
}

// The version INTEGER is written only when present and non-zero, matching the decoder, which drops
// a zero version. The revoked list is omitted entirely when empty, and extensions go under
// explicit [0] whenever a stack exists.
int X509CrlInfoEncode(const X509CrlInfo* info, uint8_t** output) {
  if (!info) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    int size = 0;
    if (info->version && Asn1IntegerGet(info->version) != 0) size += Asn1IntegerEncode(info->version, out);
    size += X509AlgorithmEncode(info->signature, out) + X509NameEncode(info->issuer, out) +
            Asn1TimeEncode(info->thisUpdate, out) + Asn1TimeEncode(info->nextUpdate, out);
    if (Asn1StackCount(info->revoked) > 0) {
      size += Asn1SetOfEncode(info->revoked, out, kRevokedEncoder, 0, kAsn1Universal, kTagSequence);
    }
    if (info->extensions) {
      size += Asn1EncodeExplicit(out, 0, [&](uint8_t** o) { return X509ExtensionsEncode(info->extensions, o); });
    }
    return size;
  });
}

X509CrlInfo* X509CrlInfoDecode(EngineContext* context, X509CrlInfo** slot, const uint8_t** input,
                               int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return X509CrlInfoNew(context); },
      [&](X509CrlInfo* info) { X509CrlInfoFree(context, info); },
      [&](X509CrlInfo* info) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          // The version is optional and is recognised only by an INTEGER tag at the head of the
          // SEQUENCE.
          if (Asn1CursorPeek(cursor, kTagInteger, kAsn1Constructed)) {
            Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
              return Asn1IntegerDecode(context, &info->version, in, left);
            });
            // A zero version is discarded so that a re-encode omits it, keeping the output in the
            // form the encoder produces.
            if (Asn1IntegerGet(info->version) == 0) {
              Asn1StringFree(context, info->version);
              info->version = nullptr;
            }
          }
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509AlgorithmDecode(context, &info->signature, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509NameDecode(context, &info->issuer, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1TimeDecode(context, &info->thisUpdate, in, left);
          });
          // nextUpdate is optional and may be either UTCTime or GeneralizedTime, so both tags are
          // checked before reading.
          if (Asn1CursorPeek(cursor, kTagUtcTime, kAsn1Constructed) ||
              Asn1CursorPeek(cursor, kTagGeneralizedTime, kAsn1Constructed)) {
            Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
              return Asn1TimeDecode(context, &info->nextUpdate, in, left);
            });
          }
          if (Asn1CursorPeek(cursor, 0x30)) {
            Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
              return Asn1SetOfDecode(context, &info->revoked, in, left, kAsn1Universal,
                                     kTagSequence, kRevokedDecoder, kRevokedFree);
            });
            // Each entry is numbered with its position in the decoded list; for example, the third
            // revoked entry gets sequence 2.
            for (int n = 0; n < Asn1StackCount(info->revoked); ++n) {
              static_cast<X509Revoked*>(Asn1StackGet(info->revoked, n))->sequence = n;
            }
          }
          // CRL extensions sit under explicit context tag [0] (0xA0) at the end of the
          // to-be-signed part.
          if (Asn1CursorPeek(cursor, 0xA0)) {
            Asn1DecodeExplicit(context, cursor, [&](const uint8_t** in, int64_t left) {
              X509ExtensionsDecode(context, &info->extensions, in, left);
            });
          }
        });
      });
}

// All three members are created together; if any creation fails, the cleanup frees whichever of
// them already exist.
X509Crl* X509CrlNew(EngineContext* context) {
  auto* crl = static_cast<X509Crl*>(EngineAlloc(context, sizeof(X509Crl)));
  *crl = X509Crl{nullptr, nullptr, nullptr};
  EngineTry(
      context,
      [&] {
        crl->info = X509CrlInfoNew(context);
        crl->signatureAlgorithm = X509AlgorithmNew(context);
        crl->signature = Asn1BitStringNew(context);
      },
      [&] { X509CrlFree(context, crl); });
  return crl;
}

void X509CrlFree(EngineContext* context, X509Crl* crl) {
  if (!crl) return;
  X509CrlInfoFree(context, crl->info);
  X509AlgorithmFree(context, crl->signatureAlgorithm);
  Asn1StringFree(context, crl->signature);
  EngineFree(context, crl);
}

// A CRL is always rebuilt from its fields; unlike a certificate, it keeps no copy of the bytes it
// was decoded from.
int X509CrlEncode(const X509Crl* crl, uint8_t** output) {
  if (!crl) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    return X509CrlInfoEncode(crl->info, out) + X509AlgorithmEncode(crl->signatureAlgorithm, out) +
           Asn1BitStringEncode(crl->signature, out);
  });
}

// The signed info, the outer signature algorithm and the signature bits are all required and are
// read in this order.
X509Crl* X509CrlDecode(EngineContext* context, X509Crl** slot, const uint8_t** input,
                       int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return X509CrlNew(context); },
      [&](X509Crl* crl) { X509CrlFree(context, crl); },
      [&](X509Crl* crl) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509CrlInfoDecode(context, &crl->info, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509AlgorithmDecode(context, &crl->signatureAlgorithm, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1BitStringDecode(context, &crl->signature, in, left);
          });
        });
      });
}

}  // namespace tavex
