// Reading a key file: the MAC check, the decryption of encrypted parts, and
// the pairing of the private key with its certificate by localKeyId.
#include <cstring>
#include <vector>

#include "engine/core/base/secure_zero.h"
#include "engine/signing/digest/sha1.h"
#include "engine/signing/pkcs12/pbe.h"
#include "engine/signing/pkcs12/pkcs12.h"

namespace tavex {
namespace {

// Type-erased decode and free functions, in the form that the generic sequence and stack routines
// take.
constexpr auto kContentInfoDecoder = Asn1ErasedDecode<Pkcs7ContentInfo, Pkcs7ContentInfoDecode>;
constexpr auto kContentInfoFree = Asn1ErasedFree<Pkcs7ContentInfo, Pkcs7ContentInfoFree>;
constexpr auto kBagDecoder = Asn1ErasedDecode<Pkcs12SafeBag, Pkcs12SafeBagDecode>;
constexpr auto kBagFree = Asn1ErasedFree<Pkcs12SafeBag, Pkcs12SafeBagFree>;
constexpr auto kKeyInfoDecoder = Asn1ErasedDecode<Pkcs8PrivateKeyInfo, Pkcs8PrivateKeyInfoDecode>;
constexpr auto kKeyInfoFree = Asn1ErasedFree<Pkcs8PrivateKeyInfo, Pkcs8PrivateKeyInfoFree>;

// The authSafes must be a pkcs7-data ContentInfo with content, or the file is refused as an
// invalid object; its octet string is both the MAC's input and the encoded list of ContentInfos.
const Asn1String* AuthSafesData(EngineContext* context, const Pkcs12Pfx* pfx) {
  if (!pfx || !pfx->authSafes || Pkcs7ContentTypeNid(pfx->authSafes->contentType) != kNidPkcs7Data ||
      !pfx->authSafes->content) {
    RaiseError(context, err::kAsn1InvalidObject);
  }
  return static_cast<const Asn1String*>(pfx->authSafes->content);
}

// The bags of the file in order, nested safe contents flattened; the
// stacks they live in are kept until the parse ends.
struct BagWalk {
  EngineContext* context;
  // Leaf bags in depth-first file order; these pointers point into the stacks held in owned and
  // stay valid only while those stacks live.
  std::vector<const Pkcs12SafeBag*> bags;
  std::vector<Asn1Stack*> owned;
  ~BagWalk() {
    for (Asn1Stack* stack : owned) Asn1StackFreeAll(stack, kBagFree);
  }
  // A safeContentsBag is never added itself, only what it holds; the recursion is bounded by the
  // nesting cap that the bag decoder enforces.
  void Collect(const Asn1Stack* stack) {
    for (int n = 0; n < Asn1StackCount(stack); ++n) {
      const auto* bag = static_cast<const Pkcs12SafeBag*>(Asn1StackGet(stack, n));
      if (Pkcs12SafeBagTypeNid(bag) == kNidSafeContentsBag) {
        Collect(static_cast<const Asn1Stack*>(bag->value));
      } else {
        bags.push_back(bag);
      }
    }
  }
};

// Only an OCTET STRING value counts; a localKeyId of any other type leaves the bag unpaired.
const Asn1String* LocalKeyId(const Pkcs12SafeBag* bag) {
  const Asn1Any* value = Pkcs12GetBagAttribute(bag->attributes, kNidLocalKeyId);
  if (!value || value->type != kTagOctetString) return nullptr;
  return static_cast<const Asn1String*>(value->value);
}

// A null id never matches; two present ids of length zero do.
bool SameId(const Asn1String* a, const Asn1String* b) {
  return a && b && a->length == b->length &&
         (a->length == 0 || std::memcmp(a->data, b->data, static_cast<size_t>(a->length)) == 0);
}

// Only certBags of type x509Certificate qualify; CRL and SDSI certificate bags are passed over.
const Asn1String* CertificateOctets(const Pkcs12SafeBag* bag) {
  if (Pkcs12SafeBagTypeNid(bag) != kNidCertBag) return nullptr;
  const auto* certBag = static_cast<const Pkcs12CertBag*>(bag->value);
  if (!certBag || Pkcs12CertBagTypeNid(certBag) != kNidX509Certificate) return nullptr;
  return static_cast<const Asn1String*>(certBag->value);
}

// A key bag without a decoded value is not taken as a key.
bool IsKeyBag(const Pkcs12SafeBag* bag) {
  const Nid type = Pkcs12SafeBagTypeNid(bag);
  return (type == kNidKeyBag || type == kNidShroudedKeyBag) && bag->value;
}

// A plain keyBag converts directly. A shrouded one holds the PBE algorithm in its algorithm field
// and the ciphertext in its digest field. The password is read as NUL-terminated, the decrypted
// key bytes are wiped, and the decoded info is freed even when the RSA conversion raises.
RsaKey* KeyFromBag(EngineContext* context, const Pkcs12SafeBag* bag, const char* password,
                   int passwordCheck) {
  if (Pkcs12SafeBagTypeNid(bag) == kNidKeyBag) {
    return RsaKeyFromPkcs8(context, static_cast<const Pkcs8PrivateKeyInfo*>(bag->value));
  }
  const auto* shrouded = static_cast<const DigestInfo*>(bag->value);
  auto* info = static_cast<Pkcs8PrivateKeyInfo*>(
      Pkcs12DecryptDecode(context, shrouded->algorithm, kKeyInfoDecoder, kKeyInfoFree, password, -1,
                          shrouded->digest, kPkcs12WipePlain | passwordCheck));
  RsaKey* key = nullptr;
  EngineFinally(
      context, [&] { key = RsaKeyFromPkcs8(context, info); },
      [&] { Pkcs8PrivateKeyInfoFree(context, info); });
  return key;
}

// Runs a step; its failure passes on, as 0x50007 when the code is the sign
// of a wrong password.
template <class Step, class WrongPassword>
void PasswordStep(EngineContext* context, Step&& step, WrongPassword&& wrongPassword) {
  // EngineRecover turns a raised error into its code, or 0 when the step succeeds, so that the
  // code can be mapped and raised again.
  const ErrorCode code = EngineRecover(
      context,
      [&] {
        step();
        return ErrorCode{0};
      },
      [](ErrorCode raised) { return raised; });
  if (code != 0) RaiseError(context, wrongPassword(code) ? err::kAsn1BadPassword : code);
}

// Decodes from the start of the octets, with their whole length as the limit.
X509Certificate* CertificateFromOctets(EngineContext* context, const Asn1String* octets) {
  const uint8_t* in = octets->data;
  return X509CertDecode(context, nullptr, &in, octets->length);
}

}  // namespace

// Only the first attribute of that type is looked at. A single-valued attribute (set not marked)
// holds its Asn1Any directly; a set holds a stack, and its first entry is returned.
Asn1Any* Pkcs12GetBagAttribute(const Asn1Stack* attributes, Nid nid) {
  for (int n = 0; n < Asn1StackCount(attributes); ++n) {
    const auto* attribute = static_cast<const X509Attribute*>(Asn1StackGet(attributes, n));
    if (Asn1NidFromObj(attribute->type) != nid) continue;
    if (!attribute->set) return static_cast<Asn1Any*>(attribute->values);
    return static_cast<Asn1Any*>(Asn1StackGet(static_cast<const Asn1Stack*>(attribute->values), 0));
  }
  return nullptr;
}

// Decrypts the octets, then decodes the plaintext with the given decoder. The plaintext is always
// freed, and is wiped first under kPkcs12WipePlain. Each of the two steps maps its failure to the
// wrong-password error only under kPkcs12PasswordUnchecked.
void* Pkcs12DecryptDecode(EngineContext* context, const X509Algorithm* algorithm,
                          Asn1Decoder decoder, Asn1Destructor destructor, const char* password,
                          int passwordLength, const Asn1String* octets, int flags) {
  if (!octets) RaiseError(context, err::kAsn1InvalidObject);
  const bool unchecked = (flags & kPkcs12PasswordUnchecked) != 0;
  int length = 0;
  uint8_t* plain = nullptr;
  // Without a MAC nothing tells a wrong password from damaged ciphertext:
  // bad padding (error 1) over whole blocks, and decrypted bytes that are
  // no DER, are taken for the far likelier wrong password.
  PasswordStep(
      context,
      [&] {
        plain = PbeDecrypt(context, algorithm, password, passwordLength, octets->data,
                           octets->length, &length, 0);
      },
      [&](ErrorCode code) {
        // Ciphertext that is empty, or not a whole number of cipher blocks, is damaged whatever
        // the password, so its padding error passes on unchanged.
        return unchecked && code == err::kOther && octets->length > 0 &&
               octets->length % kCipherBlockLength == 0;
      });
  void* result = nullptr;
  EngineFinally(
      context,
      [&] {
        PasswordStep(
            context,
            [&] {
              // A list yields an Asn1Stack of decoded elements; otherwise one element is decoded
              // from the start of the plaintext.
              if (flags & kPkcs12DecodeList) {
                result = Asn1SequenceOfUnpack(context, plain, length, decoder, destructor);
              } else {
                const uint8_t* in = plain;
                result = decoder(context, &in, length);
              }
            },
            [&](ErrorCode code) {
              // Every decoding error in the range from kAsn1Other to kAsn1LengthMismatch counts as
              // a wrong password.
              return unchecked && code >= err::kAsn1Other && code <= err::kAsn1LengthMismatch;
            });
      },
      [&] {
        if (flags & kPkcs12WipePlain) SecureZero(plain, static_cast<size_t>(length));
        EngineFree(context, plain);
      });
  return result;
}

// The caller must make sure macData is present, because it is read without a check. The 20-byte
// key comes from the derivation with id 3, the MAC salt and its iteration count, and it keys an
// HMAC-SHA-1 over the authSafes octets; the key and the HMAC state are wiped on every path.
void Pkcs12ComputeMac(EngineContext* context, const Pkcs12Pfx* pfx, const char* password,
                      int passwordLength, uint8_t mac[20], int* macLength) {
  const Asn1String* data = AuthSafesData(context, pfx);
  const Pkcs12MacData* macData = pfx->macData;
  // The MAC is part of the file's password protection: a file protected
  // by algorithms other than the legacy ones is refused as such.
  if (Asn1NidFromObj(macData->mac->algorithm->algorithm) != kNidSha1) {
    RaiseError(context, err::kUnsupportedEncrypt);
  }
  const int iterations = Pkcs12IterationCount(context, macData->iterations);
  uint8_t key[kSha1DigestLength];
  HmacSha1Context hmac;
  EngineFinally(
      context,
      [&] {
        Pkcs12KeyGenAscii(context, password, passwordLength, macData->salt->data,
                          macData->salt->length, kPkcs12KeyIdMac, iterations, sizeof(key), key);
        HmacSha1Init(&hmac, key, sizeof(key));
        HmacSha1Update(&hmac, data->data, static_cast<size_t>(data->length));
        HmacSha1Final(&hmac, mac);
        *macLength = kSha1DigestLength;
      },
      [&] {
        SecureZero(key, sizeof(key));
        SecureZero(&hmac, sizeof(hmac));
      });
}

// A file without macData, a missing stored MAC, or a stored MAC of another length each give 0. The
// differences are ORed over every byte, so the time taken does not depend on where the first
// mismatch lies.
int Pkcs12VerifyMac(EngineContext* context, const Pkcs12Pfx* pfx, const char* password,
                    int passwordLength) {
  if (!pfx || !pfx->macData) return 0;
  uint8_t mac[kSha1DigestLength];
  int length = 0;
  Pkcs12ComputeMac(context, pfx, password, passwordLength, mac, &length);
  const Asn1String* stored = pfx->macData->mac->digest;
  if (!stored || stored->length != length) return 0;
  uint8_t difference = 0;
  for (int n = 0; n < length; ++n) difference |= mac[n] ^ stored->data[n];
  return difference == 0 ? 1 : 0;
}

// Always returns 1; every failure raises instead. The order is: the MAC check when a MAC is
// present, unpacking the ContentInfos, collecting the bags, pairing the key with a certificate,
// decoding both and checking that they match, then decoding the further certificates.
int Pkcs12Parse(EngineContext* context, const Pkcs12Pfx* pfx, const char* password, RsaKey** key,
                X509Certificate** certificate, Asn1Stack** certificates) {
  const Asn1String* data = AuthSafesData(context, pfx);
  if (key) *key = nullptr;
  if (certificate) *certificate = nullptr;
  // Only a stack made here is freed on failure; a stack from the caller is kept but emptied.
  const bool stackMade = certificates && !*certificates;
  if (stackMade) *certificates = Asn1StackNew(context);
  RsaKey* foundKey = nullptr;
  X509Certificate* foundCertificate = nullptr;
  EngineTry(
      context,
      [&] {
        // Without a MAC the decryption of the encrypted parts checks the
        // password.
        const int passwordCheck = pfx->macData ? 0 : kPkcs12PasswordUnchecked;
        // The password is read as NUL-terminated here and in every step below.
        if (passwordCheck == 0 && !Pkcs12VerifyMac(context, pfx, password, -1)) {
          RaiseError(context, err::kAsn1BadPassword);
        }
        BagWalk walk{context, {}, {}};
        // The authSafes octets hold a SEQUENCE OF ContentInfo, which is freed after the walk; the
        // bag stacks decoded from them are held in walk.owned.
        Asn1Stack* contentInfos = Asn1SequenceOfUnpack(context, data->data, data->length,
                                                       kContentInfoDecoder, kContentInfoFree);
        EngineFinally(
            context,
            [&] {
              for (int n = 0; n < Asn1StackCount(contentInfos); ++n) {
                const auto* info = static_cast<const Pkcs7ContentInfo*>(Asn1StackGet(contentInfos, n));
                Asn1Stack* bags = nullptr;
                const Nid type = Pkcs7ContentTypeNid(info->contentType);
                // Plain data holds the SafeContents as DER and encryptedData holds it encrypted;
                // ContentInfos of any other type are skipped without error.
                if (type == kNidPkcs7Data) {
                  const auto* octets = static_cast<const Asn1String*>(info->content);
                  if (!octets) RaiseError(context, err::kAsn1InvalidObject);
                  bags = Asn1SequenceOfUnpack(context, octets->data, octets->length, kBagDecoder,
                                              kBagFree);
                } else if (type == kNidPkcs7EncryptedData) {
                  const auto* encrypted = static_cast<const Pkcs7EncryptedData*>(info->content);
                  if (!encrypted || !encrypted->encContent->encryptedContent) {
                    RaiseError(context, err::kAsn1InvalidObject);
                  }
                  bags = static_cast<Asn1Stack*>(Pkcs12DecryptDecode(
                      context, encrypted->encContent->algorithm, kBagDecoder, kBagFree, password,
                      -1, encrypted->encContent->encryptedContent,
                      kPkcs12DecodeList | kPkcs12WipePlain | passwordCheck));
                } else {
                  continue;
                }
                // The stack is taken into owned before its bags are collected, so it is freed
                // along with the walk.
                walk.owned.push_back(bags);
                walk.Collect(bags);
              }
              // The first key bag whose localKeyId a certificate bag shares.
              const Pkcs12SafeBag* keyBag = nullptr;
              const Pkcs12SafeBag* certificateBag = nullptr;
              // Quadratic over the bags: each key bag with a localKeyId is tried in file order
              // against every certificate bag, and the first pair found wins.
              for (const Pkcs12SafeBag* candidate : walk.bags) {
                if (!IsKeyBag(candidate) || !LocalKeyId(candidate)) continue;
                for (const Pkcs12SafeBag* other : walk.bags) {
                  if (CertificateOctets(other) && SameId(LocalKeyId(candidate), LocalKeyId(other))) {
                    certificateBag = other;
                    break;
                  }
                }
                if (certificateBag) {
                  keyBag = candidate;
                  break;
                }
              }
              // Asking for a key or a certificate that the file lacks raises, even when the other
              // output is null.
              if ((key && !keyBag) || (certificate && !certificateBag)) {
                RaiseError(context, err::kAsn1InvalidObject);
              }
              // The key is decoded even when only the certificate is asked for, so the pairing is
              // checked either way; both are set before the check, so the failure handler frees
              // them if it raises.
              if (keyBag && (key || certificate)) {
                foundCertificate = CertificateFromOctets(context, CertificateOctets(certificateBag));
                foundKey = KeyFromBag(context, keyBag, password, passwordCheck);
                X509CertCheckKey(context, foundCertificate, foundKey);
              }
              // Every other x509Certificate bag goes onto the stack in file order; a certificate
              // that cannot be pushed is freed.
              if (certificates) {
                for (const Pkcs12SafeBag* bag : walk.bags) {
                  if (!CertificateOctets(bag) || bag == certificateBag) continue;
                  X509Certificate* extra = CertificateFromOctets(context, CertificateOctets(bag));
                  EngineTry(
                      context, [&] { Asn1StackPush(*certificates, extra); },
                      [&] { X509CertFree(context, extra); });
                }
              }
            },
            [&] { Asn1StackFreeAll(contentInfos, kContentInfoFree); });
      },
      [&] {
        RsaKeyFree(context, foundKey);
        X509CertFree(context, foundCertificate);
        // The whole stack is emptied, including any certificates the caller had put there before
        // the call.
        if (certificates && *certificates) {
          while (Asn1StackCount(*certificates) > 0) {
            X509CertFree(context, static_cast<X509Certificate*>(Asn1StackPop(*certificates)));
          }
          if (stackMade) {
            Asn1StackFree(*certificates);
            *certificates = nullptr;
          }
        }
      });
  // Found objects that were not asked for are freed here instead of being returned.
  if (key) {
    *key = foundKey;
  } else {
    RsaKeyFree(context, foundKey);
  }
  if (certificate) {
    *certificate = foundCertificate;
  } else {
    X509CertFree(context, foundCertificate);
  }
  return 1;
}

}  // namespace tavex
