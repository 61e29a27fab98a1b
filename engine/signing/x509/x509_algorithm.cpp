// AlgorithmIdentifier: SEQUENCE { OBJECT IDENTIFIER, parameters ANY
// OPTIONAL }.
#include "engine/signing/x509/x509.h"

namespace tavex {

// Only the OID is created up front; parameters stays null, which the encoder treats as absent. If
// creating the OID fails, the cleanup lambda frees the bare struct so nothing leaks.
X509Algorithm* X509AlgorithmNew(EngineContext* context) {
  auto* algorithm = static_cast<X509Algorithm*>(EngineAlloc(context, sizeof(X509Algorithm)));
  algorithm->parameters = nullptr;
  algorithm->algorithm = nullptr;
  EngineTry(
      context, [&] { algorithm->algorithm = Asn1ObjNew(context); },
      [&] { EngineFree(context, algorithm); });
  return algorithm;
}

void X509AlgorithmFree(EngineContext* context, X509Algorithm* algorithm) {
  if (!algorithm) return;
  Asn1ObjFree(context, algorithm->algorithm);
  Asn1AnyFree(context, algorithm->parameters);
  EngineFree(context, algorithm);
}

// Returns the encoded length. A null parameters member is left out entirely, so such an algorithm
// encodes as a SEQUENCE that holds just the OID.
int X509AlgorithmEncode(const X509Algorithm* algorithm, uint8_t** output) {
  if (!algorithm) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    return Asn1ObjEncode(algorithm->algorithm, out) +
           (algorithm->parameters ? Asn1AnyEncode(algorithm->parameters, out) : 0);
  });
}

X509Algorithm* X509AlgorithmDecode(EngineContext* context, X509Algorithm** slot,
                                   const uint8_t** input, int64_t available) {
  // Asn1DecodeInto is given the constructor, the matching free and the fill step; the fill step
  // reads the SEQUENCE members in order.
  return Asn1DecodeInto(
      context, slot, [&] { return X509AlgorithmNew(context); },
      [&](X509Algorithm* algorithm) { X509AlgorithmFree(context, algorithm); },
      [&](X509Algorithm* algorithm) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1ObjDecode(context, &algorithm->algorithm, in, left);
          });
          // Parameters are optional. They are read only when bytes remain in the SEQUENCE after
          // the OID; otherwise the field keeps whatever it held before.
          if (!Asn1SequenceAtEnd(cursor)) {
            Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
              return Asn1AnyDecode(context, &algorithm->parameters, in, left);
            });
          }
        });
      });
}

}  // namespace tavex
