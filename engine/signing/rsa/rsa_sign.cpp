// The key-record wrappers and PKCS#1 v1.5 signatures.
#include <cstring>

#include "engine/core/base/secure_zero.h"
#include "engine/signing/rsa/digest_info.h"
#include "engine/signing/rsa/rsa.h"

namespace tavex {
namespace {

// Runs one operation over a block filled from the key on this frame; the
// block is wiped on every path, and a refused key or a failed operation
// raises err::kOther with the output length -1.
template <class Block, class Fill, class Operation>
void WithKeyBlock(EngineContext* context, int* outputLength, Fill&& fill, Operation&& operation) {
  // The block holds the key in the form the arithmetic takes, and it lives on this frame only for
  // the one operation.
  Block block;
  // The wipe is set up before the fill, so a key that raises while being copied still leaves no
  // partial key material behind.
  WipeOnExit<Block> wipe(block);
  *outputLength = -1;
  fill(&block);
  // The operations report failure with a nonzero return rather than by raising, so the failure is
  // turned into an engine error here.
  if (operation(&block) != 0) {
    *outputLength = -1;
    RaiseError(context, err::kOther);
  }
}

// The DigestInfo of a digest, encoded into a new buffer.
uint8_t* EncodeDigestInfo(EngineContext* context, Nid digestNid, const uint8_t* digest,
                          int digestLength, int* length) {
  // An unknown digest raises here, before anything is allocated that the cleanup would have to
  // free.
  Asn1Object* algorithm = Asn1ObjFromNid(context, digestNid);
  if (!algorithm) RaiseError(context, err::kAsn1InvalidObject);
  DigestInfo* info = nullptr;
  uint8_t* encoded = nullptr;
  EngineFinally(
      context,
      [&] {
        info = DigestInfoNew(context);
        // The new DigestInfo comes with its own algorithm object, which is freed before the one
        // for this digest takes its place.
        Asn1ObjFree(context, info->algorithm->algorithm);
        info->algorithm->algorithm = algorithm;
        // Ownership has moved into info, so the cleanup, which frees algorithm, must not free it a
        // second time.
        algorithm = nullptr;
        // The parameters are an explicit ASN.1 NULL.
        info->algorithm->parameters = Asn1AnyNew(context);
        Asn1AnySet(context, info->algorithm->parameters, kTagNull, nullptr);
        Asn1StringSet(context, info->digest, digest, digestLength);
        *length = DigestInfoEncode(info, nullptr);
        // The length comes from a first pass with a null output. The buffer is one byte longer
        // than that, and RsaSign wipes exactly length + 1 bytes.
        encoded = static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(*length) + 1));
        uint8_t* out = encoded;
        // The second pass writes through a copy of the pointer, because the encoder advances out
        // past what it writes.
        DigestInfoEncode(info, &out);
      },
      [&] {
        // This runs on success and on failure. Here algorithm is null unless the DigestInfo was
        // never made to own it.
        Asn1ObjFree(context, algorithm);
        DigestInfoFree(context, info);
      });
  // The caller owns the buffer and releases it with EngineFree.
  return encoded;
}

}  // namespace

void RsaKeyPrivateEncrypt(EngineContext* context, uint8_t* output, int* outputLength,
                          const uint8_t* input, int inputLength, const RsaKey* key) {
  // The three wrappers differ only in the block type they fill and the raw operation they run.
  WithKeyBlock<RsaPrivateKeyBlock>(
      context, outputLength, [&](RsaPrivateKeyBlock* block) { RsaKeyToPrivateBlock(context, key, block); },
      [&](const RsaPrivateKeyBlock* block) {
        // RsaSign passes the bare DigestInfo here, after checking that it leaves room for PKCS#1
        // v1.5 padding.
        return RsaPrivateEncrypt(output, outputLength, input, inputLength, block);
      });
}

void RsaKeyPrivateDecrypt(EngineContext* context, uint8_t* output, int* outputLength,
                          const uint8_t* input, int inputLength, const RsaKey* key) {
  WithKeyBlock<RsaPrivateKeyBlock>(
      context, outputLength, [&](RsaPrivateKeyBlock* block) { RsaKeyToPrivateBlock(context, key, block); },
      [&](const RsaPrivateKeyBlock* block) {
        return RsaPrivateDecrypt(output, outputLength, input, inputLength, block);
      });
}

void RsaKeyPublicDecrypt(EngineContext* context, uint8_t* output, int* outputLength,
                         const uint8_t* input, int inputLength, const RsaKey* key) {
  // Only the public parts of the key are filled into this block.
  WithKeyBlock<RsaPublicKeyBlock>(
      context, outputLength, [&](RsaPublicKeyBlock* block) { RsaKeyToPublicBlock(context, key, block); },
      [&](const RsaPublicKeyBlock* block) {
        return RsaPublicDecrypt(output, outputLength, input, inputLength, block);
      });
}

void RsaSign(EngineContext* context, Nid digestNid, const uint8_t* digest, int digestLength,
             uint8_t* output, int* outputLength, const RsaKey* key) {
  // k is the modulus length in bytes, which is also the signature's length: 128 for a 1024-bit
  // key.
  const int k = RsaKeyModulusBytes(key);
  int length = 0;
  // The encoding is made before the guarded section, so if it raises there is no buffer to free.
  uint8_t* encoded = EncodeDigestInfo(context, digestNid, digest, digestLength, &length);
  EngineFinally(
      context,
      [&] {
        // PKCS#1 v1.5 padding needs 11 bytes: 00 01, at least eight FF bytes, then 00. A SHA-1
        // DigestInfo is 35 bytes, so with k = 128 it passes, since 35 <= 117.
        if (length > k - 11) RaiseError(context, err::kAsn1Other);
        RsaKeyPrivateEncrypt(context, output, outputLength, encoded, length, key);
        // A nonpositive length is reported as 0 rather than passed on.
        if (*outputLength <= 0) *outputLength = 0;
      },
      [&] {
        // The DigestInfo is wiped before release, including the spare byte the allocation added.
        SecureZero(encoded, static_cast<size_t>(length) + 1);
        EngineFree(context, encoded);
      });
}

int RsaVerify(EngineContext* context, Nid digestNid, const uint8_t* digest, int digestLength,
              const uint8_t* signature, int signatureLength, const RsaKey* key) {
  const int k = RsaKeyModulusBytes(key);
  // A signature must be exactly k bytes, and k must fit the fixed stack buffers below. Anything
  // else fails without raising.
  if (k == 0 || k > kRsaMaxModulusBytes || signatureLength != k) return 0;
  // The whole block is compared with the one a signature of this digest
  // opens to, so no trailing or misplaced bytes can pass.
  return EngineRecover(
      context,
      [&] {
        int length = 0;
        // Any error raised from here on is caught by EngineRecover and read as a failed
        // verification.
        uint8_t* expected = EncodeDigestInfo(context, digestNid, digest, digestLength, &length);
        // Both buffers are sized for the largest modulus, and the early check keeps k within them.
        uint8_t opened[kRsaMaxModulusBytes];
        uint8_t block[kRsaMaxModulusBytes];
        int verified = 0;
        RsaPublicKeyBlock publicBlock;
        EngineFinally(
            context,
            [&] {
              RsaKeyToPublicBlock(context, key, &publicBlock);
              int openedLength = 0;
              // A DigestInfo too long for 11 bytes of padding, a failed public operation, or an
              // opened block shorter than k all leave verified at 0.
              if (length + 11 > k ||
                  RsaPublicOperation(opened, &openedLength, signature, signatureLength,
                                     &publicBlock) != 0 ||
                  openedLength != k) {
                return;
              }
              // The expected block is built in full: 00 01, then k - length - 3 bytes of FF, then
              // 00, then the DigestInfo. With k = 128 and length = 35, the FF run fills bytes 2 to
              // 91, byte 92 is 0, and the DigestInfo takes bytes 93 to 127.
              block[0] = 0;
              block[1] = 1;
              std::memset(block + 2, 0xFF, static_cast<size_t>(k - length - 3));
              block[k - length - 1] = 0;
              std::memcpy(block + k - length, expected, static_cast<size_t>(length));
              uint8_t difference = 0;
              // Every byte is compared with no early exit, so the time taken does not depend on
              // where the first difference lies.
              for (int n = 0; n < k; ++n) difference |= opened[n] ^ block[n];
              verified = difference == 0 ? 1 : 0;
            },
            [&] {
              EngineFree(context, expected);
              // The opened block is wiped on every path.
              SecureZero(opened, sizeof(opened));
            });
        // The result is 1 only when the whole opened block matched. Every early return and every
        // caught error gives 0.
        return verified;
      },
      [](ErrorCode) { return 0; });
}

}  // namespace tavex
