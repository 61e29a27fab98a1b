// DigestInfo codec.
#include "engine/signing/rsa/digest_info.h"

namespace tavex {

// Returns a record whose two members are both allocated. The fields are nulled first so that the
// cleanup lambda passed to EngineTry, which calls DigestInfoFree on the partly built record, never
// reads uninitialised pointers.
DigestInfo* DigestInfoNew(EngineContext* context) {
  auto* info = static_cast<DigestInfo*>(EngineAlloc(context, sizeof(DigestInfo)));
  *info = DigestInfo{nullptr, nullptr};
  EngineTry(
      context,
      [&] {
        info->algorithm = X509AlgorithmNew(context);
        info->digest = Asn1OctetStringNew(context);
      },
      [&] { DigestInfoFree(context, info); });
  return info;
}

// A null record is ignored. Both members are released before the record that holds them.
void DigestInfoFree(EngineContext* context, DigestInfo* info) {
  if (!info) return;
  X509AlgorithmFree(context, info->algorithm);
  Asn1StringFree(context, info->digest);
  EngineFree(context, info);
}

// Returns 0 for a null record. Otherwise the inner lambda's size is the algorithm's encoding plus
// the digest's, written in that order, and Asn1EncodeSequence wraps them as one SEQUENCE.
int DigestInfoEncode(const DigestInfo* info, uint8_t** output) {
  if (!info) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    return X509AlgorithmEncode(info->algorithm, out) + Asn1OctetStringEncode(info->digest, out);
  });
}

DigestInfo* DigestInfoDecode(EngineContext* context, DigestInfo** slot, const uint8_t** input,
                             int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return DigestInfoNew(context); },
      [&](DigestInfo* info) { DigestInfoFree(context, info); },
      [&](DigestInfo* info) {
        // The members are read in DER order, AlgorithmIdentifier before the OCTET STRING, into the
        // record that Asn1DecodeInto builds with DigestInfoNew.
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return X509AlgorithmDecode(context, &info->algorithm, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1OctetStringDecode(context, &info->digest, in, left);
          });
        });
      });
}

}  // namespace tavex
