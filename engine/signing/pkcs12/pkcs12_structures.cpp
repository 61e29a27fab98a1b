// The PFX structures: PFX, MacData, SafeBag, CertBag and PKCS#8
// PrivateKeyInfo.
#include <array>
#include <cstring>
#include <utility>

#include "engine/core/base/secure_zero.h"
#include "engine/signing/pkcs12/pkcs12.h"

namespace tavex {
namespace {

// Type-erased attribute and bag functions for the generic SET OF decoder and the stack free.
constexpr auto kAttributeDecoder = Asn1ErasedDecode<X509Attribute, X509AttributeDecode>;
constexpr auto kAttributeFree = Asn1ErasedFree<X509Attribute, X509AttributeFree>;
constexpr auto kBagFree = Asn1ErasedFree<Pkcs12SafeBag, Pkcs12SafeBagFree>;

// Decodes one SafeBag at a given nesting depth; top-level bags are at depth 0.
Pkcs12SafeBag* DecodeSafeBagAt(EngineContext* context, Pkcs12SafeBag** slot,
                               const uint8_t** input, int64_t available, int depth);

// Fixes the depth at compile time, so that each decoder fits the three-argument signature the SET
// OF decoder calls.
template <int Depth>
void* DecodeBagAtDepth(EngineContext* context, const uint8_t** input, int64_t available) {
  return DecodeSafeBagAt(context, nullptr, input, available, Depth);
}

// Decoders of nested bags by depth, so the nesting cap needs no state.
using BagDecoder = void* (*)(EngineContext*, const uint8_t**, int64_t);
// Builds the table by pack expansion over the integer sequence, one DecodeBagAtDepth instance per
// depth, in order.
template <int... Depths>
constexpr std::array<BagDecoder, sizeof...(Depths)> MakeBagDecoders(std::integer_sequence<int, Depths...>) {
  return {DecodeBagAtDepth<Depths>...};
}
// Nine decoders, for depths 0 to kPkcs12MostBagNesting; the index depth + 1 stays in range because
// of the check made before it is used.
constexpr auto kBagDecoders = MakeBagDecoders(std::make_integer_sequence<int, kPkcs12MostBagNesting + 1>());

// Dispatches on the cert type as the decoder does: the two octet-string kinds and the IA5String
// are strings, and anything else is an Asn1Any. The value is reset to null so that a later free or
// decode does not free it twice.
void FreeCertBagValue(EngineContext* context, Pkcs12CertBag* bag) {
  if (!bag->value) return;
  switch (Pkcs12CertBagTypeNid(bag)) {
    case kNidX509Certificate:
    case kNidX509Crl:
    case kNidSdsiCertificate:
      Asn1StringFree(context, static_cast<Asn1String*>(bag->value));
      break;
    default:
      Asn1AnyFree(context, static_cast<Asn1Any*>(bag->value));
      break;
  }
  bag->value = nullptr;
}

// Must match the decode switch case for case, or a value is freed as the wrong type. A nested
// safeContents stack is freed with the bag destructor, which recurses through this function.
void FreeSafeBagValue(EngineContext* context, Pkcs12SafeBag* bag) {
  if (!bag->value) return;
  switch (Pkcs12SafeBagTypeNid(bag)) {
    case kNidKeyBag:
      Pkcs8PrivateKeyInfoFree(context, static_cast<Pkcs8PrivateKeyInfo*>(bag->value));
      break;
    case kNidShroudedKeyBag:
      DigestInfoFree(context, static_cast<DigestInfo*>(bag->value));
      break;
    case kNidCertBag:
    case kNidCrlBag:
    case kNidSecretBag:
      Pkcs12CertBagFree(context, static_cast<Pkcs12CertBag*>(bag->value));
      break;
    case kNidSafeContentsBag:
      Asn1StackFreeAll(static_cast<Asn1Stack*>(bag->value), kBagFree);
      break;
    default:
      Asn1AnyFree(context, static_cast<Asn1Any*>(bag->value));
      break;
  }
  bag->value = nullptr;
}

// Decodes SEQUENCE { bag type OID, optional [0] EXPLICIT value, optional SET of attributes } into
// the slot, or into a new bag, through Asn1DecodeInto.
Pkcs12SafeBag* DecodeSafeBagAt(EngineContext* context, Pkcs12SafeBag** slot,
                               const uint8_t** input, int64_t available, int depth) {
  // A guard on the depth passed in; nested decoding never trips it, since the safeContents case
  // checks the next depth before choosing its decoder.
  if (depth > kPkcs12MostBagNesting) RaiseError(context, err::kAsn1BadHeader);
  return Asn1DecodeInto(
      context, slot, [&] { return Pkcs12SafeBagNew(context); },
      [&](Pkcs12SafeBag* bag) { Pkcs12SafeBagFree(context, bag); },
      [&](Pkcs12SafeBag* bag) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          // The old value is freed while the old type is still in place, because the free
          // dispatches on the type, and once the OID is decoded the type may have changed.
          FreeSafeBagValue(context, bag);
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1ObjDecode(context, &bag->type, in, left);
          });
          // 0xA0 is the constructed context tag [0]; without it the bag keeps no value.
          if (Asn1CursorPeek(cursor, 0xA0)) {
            Asn1DecodeExplicit(context, cursor, [&](const uint8_t** in, int64_t left) {
              switch (Pkcs12SafeBagTypeNid(bag)) {
                case kNidKeyBag:
                  bag->value = Pkcs8PrivateKeyInfoDecode(context, nullptr, in, left);
                  break;
                case kNidShroudedKeyBag:
                  bag->value = DigestInfoDecode(context, nullptr, in, left);
                  break;
                case kNidCertBag:
                case kNidCrlBag:
                case kNidSecretBag:
                  bag->value = Pkcs12CertBagDecode(context, nullptr, in, left);
                  break;
                case kNidSafeContentsBag:
                  // A bag at depth 8 that holds safe contents is refused, so bags nest at most 9
                  // levels deep, counting the top one.
                  if (depth + 1 > kPkcs12MostBagNesting) RaiseError(context, err::kAsn1BadHeader);
                  // The nested safe contents are a SEQUENCE OF bags, each decoded one level
                  // deeper.
                  bag->value = Asn1SetOfDecode(context, nullptr, in, left, kAsn1Universal,
                                               kTagSequence, kBagDecoders[depth + 1], kBagFree);
                  break;
                default:
                  bag->value = Asn1AnyDecode(context, nullptr, in, left);
                  break;
              }
            });
          }
          // 0x31 is a constructed universal SET, holding the attributes; when it is absent they
          // stay null.
          if (Asn1CursorPeek(cursor, 0x31)) {
            Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
              return Asn1SetOfDecode(context, &bag->attributes, in, left, kAsn1Universal, kTagSet,
                                     kAttributeDecoder, kAttributeFree);
            });
          }
        });
      });
}

}  // namespace

// A null bag gives nid 0.
Nid Pkcs12SafeBagTypeNid(const Pkcs12SafeBag* bag) { return bag ? Asn1NidFromObj(bag->type) : 0; }
Nid Pkcs12CertBagTypeNid(const Pkcs12CertBag* bag) { return bag ? Asn1NidFromObj(bag->type) : 0; }

// Only the type OID is made up front; the value and the attributes stay null until decoded. If
// making the OID fails, the half-built bag is freed.
Pkcs12SafeBag* Pkcs12SafeBagNew(EngineContext* context) {
  auto* bag = static_cast<Pkcs12SafeBag*>(EngineAlloc(context, sizeof(Pkcs12SafeBag)));
  *bag = Pkcs12SafeBag{nullptr, nullptr, nullptr};
  EngineTry(
      context, [&] { bag->type = Asn1ObjNew(context); }, [&] { Pkcs12SafeBagFree(context, bag); });
  return bag;
}

void Pkcs12SafeBagFree(EngineContext* context, Pkcs12SafeBag* bag) {
  if (!bag) return;
  // The value is freed before the type, because its free needs the type to pick the destructor.
  FreeSafeBagValue(context, bag);
  Asn1ObjFree(context, bag->type);
  Asn1StackFreeAll(bag->attributes, kAttributeFree);
  EngineFree(context, bag);
}

Pkcs12SafeBag* Pkcs12SafeBagDecode(EngineContext* context, Pkcs12SafeBag** slot,
                                   const uint8_t** input, int64_t available) {
  return DecodeSafeBagAt(context, slot, input, available, 0);
}

Pkcs12CertBag* Pkcs12CertBagNew(EngineContext* context) {
  auto* bag = static_cast<Pkcs12CertBag*>(EngineAlloc(context, sizeof(Pkcs12CertBag)));
  *bag = Pkcs12CertBag{nullptr, nullptr};
  EngineTry(
      context, [&] { bag->type = Asn1ObjNew(context); }, [&] { Pkcs12CertBagFree(context, bag); });
  return bag;
}

void Pkcs12CertBagFree(EngineContext* context, Pkcs12CertBag* bag) {
  if (!bag) return;
  FreeCertBagValue(context, bag);
  Asn1ObjFree(context, bag->type);
  EngineFree(context, bag);
}

// Unlike a SafeBag, the [0] value is required here, and its absence raises a bad-header error.
Pkcs12CertBag* Pkcs12CertBagDecode(EngineContext* context, Pkcs12CertBag** slot,
                                   const uint8_t** input, int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return Pkcs12CertBagNew(context); },
      [&](Pkcs12CertBag* bag) { Pkcs12CertBagFree(context, bag); },
      [&](Pkcs12CertBag* bag) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          // Freed before the type is overwritten, for the same reason as in the SafeBag decoder.
          FreeCertBagValue(context, bag);
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1ObjDecode(context, &bag->type, in, left);
          });
          if (!Asn1CursorPeek(cursor, 0xA0)) RaiseError(context, err::kAsn1BadHeader);
          Asn1DecodeExplicit(context, cursor, [&](const uint8_t** in, int64_t left) {
            switch (Pkcs12CertBagTypeNid(bag)) {
              case kNidX509Certificate:
              case kNidX509Crl:
                // Certificates and CRLs are kept as the raw OCTET STRING; the parse decodes
                // certificates from it later.
                bag->value = Asn1OctetStringDecode(context, nullptr, in, left);
                break;
              case kNidSdsiCertificate:
                bag->value = Asn1Ia5StringDecode(context, nullptr, in, left);
                break;
              default:
                bag->value = Asn1AnyDecode(context, nullptr, in, left);
                break;
            }
          });
        });
      });
}

// The attributes stay null until decoded; the other three parts are made up front, and the whole
// info is freed if making any of them fails.
Pkcs8PrivateKeyInfo* Pkcs8PrivateKeyInfoNew(EngineContext* context) {
  auto* info = static_cast<Pkcs8PrivateKeyInfo*>(EngineAlloc(context, sizeof(Pkcs8PrivateKeyInfo)));
  *info = Pkcs8PrivateKeyInfo{nullptr, nullptr, nullptr, nullptr};
  EngineTry(
      context,
      [&] {
        info->version = Asn1IntegerNew(context);
        info->algorithm = X509AlgorithmNew(context);
        info->privateKey = Asn1OctetStringNew(context);
      },
      [&] { Pkcs8PrivateKeyInfoFree(context, info); });
  return info;
}

void Pkcs8PrivateKeyInfoFree(EngineContext* context, Pkcs8PrivateKeyInfo* info) {
  if (!info) return;
  Asn1StringFree(context, info->version);
  X509AlgorithmFree(context, info->algorithm);
  Asn1StringFree(context, info->privateKey);
  Asn1StackFreeAll(info->attributes, kAttributeFree);
  EngineFree(context, info);
}

// Decodes SEQUENCE { version INTEGER, algorithm, privateKey OCTET STRING, optional [0] IMPLICIT
// SET of attributes }.
Pkcs8PrivateKeyInfo* Pkcs8PrivateKeyInfoDecode(EngineContext* context, Pkcs8PrivateKeyInfo** slot,
                                               const uint8_t** input, int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return Pkcs8PrivateKeyInfoNew(context); },
      [&](Pkcs8PrivateKeyInfo* info) { Pkcs8PrivateKeyInfoFree(context, info); },
      [&](Pkcs8PrivateKeyInfo* info) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1IntegerDecode(context, &info->version, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509AlgorithmDecode(context, &info->algorithm, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1OctetStringDecode(context, &info->privateKey, in, left);
          });
          if (Asn1CursorPeek(cursor, 0xA0)) {
            Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
              // kAsn1ContextSpecific with tag 0 reads the attributes under the implicit [0] tag in
              // place of the SET tag.
              return Asn1SetOfDecode(context, &info->attributes, in, left, kAsn1ContextSpecific, 0,
                                     kAttributeDecoder, kAttributeFree);
            });
          }
        });
      });
}

// Any algorithm other than rsaEncryption raises kAsn1NotImplemented; the octets are decoded as an
// RSA private key over their whole length.
RsaKey* RsaKeyFromPkcs8(EngineContext* context, const Pkcs8PrivateKeyInfo* info) {
  if (Asn1NidFromObj(info->algorithm->algorithm) != kNidRsaEncryption) {
    RaiseError(context, err::kAsn1NotImplemented);
  }
  const uint8_t* in = info->privateKey->data;
  return RsaPrivateKeyDecode(context, nullptr, &in, info->privateKey->length);
}

// iterations stays null until decoded, which is how an absent count shows.
Pkcs12MacData* Pkcs12MacDataNew(EngineContext* context) {
  auto* data = static_cast<Pkcs12MacData*>(EngineAlloc(context, sizeof(Pkcs12MacData)));
  *data = Pkcs12MacData{nullptr, nullptr, nullptr};
  EngineTry(
      context,
      [&] {
        data->mac = DigestInfoNew(context);
        data->salt = Asn1OctetStringNew(context);
      },
      [&] { Pkcs12MacDataFree(context, data); });
  return data;
}

void Pkcs12MacDataFree(EngineContext* context, Pkcs12MacData* data) {
  if (!data) return;
  DigestInfoFree(context, data->mac);
  Asn1StringFree(context, data->salt);
  Asn1StringFree(context, data->iterations);
  EngineFree(context, data);
}

Pkcs12MacData* Pkcs12MacDataDecode(EngineContext* context, Pkcs12MacData** slot,
                                   const uint8_t** input, int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return Pkcs12MacDataNew(context); },
      [&](Pkcs12MacData* data) { Pkcs12MacDataFree(context, data); },
      [&](Pkcs12MacData* data) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return DigestInfoDecode(context, &data->mac, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1OctetStringDecode(context, &data->salt, in, left);
          });
          // When the INTEGER is absent, iterations stays null and the MAC uses an iteration count
          // of 1.
          if (Asn1CursorPeek(cursor, kTagInteger)) {
            Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
              return Asn1IntegerDecode(context, &data->iterations, in, left);
            });
          }
        });
      });
}

// macData stays null; only a decoded MacData fills it.
Pkcs12Pfx* Pkcs12PfxNew(EngineContext* context) {
  auto* pfx = static_cast<Pkcs12Pfx*>(EngineAlloc(context, sizeof(Pkcs12Pfx)));
  *pfx = Pkcs12Pfx{nullptr, nullptr, nullptr};
  EngineTry(
      context,
      [&] {
        pfx->version = Asn1IntegerNew(context);
        pfx->authSafes = Pkcs7ContentInfoNew(context);
      },
      [&] { Pkcs12PfxFree(context, pfx); });
  return pfx;
}

void Pkcs12PfxFree(EngineContext* context, Pkcs12Pfx* pfx) {
  if (!pfx) return;
  Asn1StringFree(context, pfx->version);
  Pkcs7ContentInfoFree(context, pfx->authSafes);
  Pkcs12MacDataFree(context, pfx->macData);
  EngineFree(context, pfx);
}

Pkcs12Pfx* Pkcs12PfxDecode(EngineContext* context, Pkcs12Pfx** slot, const uint8_t** input,
                           int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return Pkcs12PfxNew(context); },
      [&](Pkcs12Pfx* pfx) { Pkcs12PfxFree(context, pfx); },
      [&](Pkcs12Pfx* pfx) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1IntegerDecode(context, &pfx->version, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Pkcs7ContentInfoDecode(context, &pfx->authSafes, in, left);
          });
          // A trailing SEQUENCE (0x30) is the optional MacData; without it, Pkcs12Parse checks the
          // password through decryption.
          if (Asn1CursorPeek(cursor, 0x30)) {
            Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
              return Pkcs12MacDataDecode(context, &pfx->macData, in, left);
            });
          }
        });
      });
}

}  // namespace tavex
