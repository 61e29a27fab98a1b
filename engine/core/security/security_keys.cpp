/*
 * Derives and checks the standard security handler's keys for revisions 2 to 4 from MD5 and RC4.
 * SecurityComputeEntries makes O from the passwords, then the file key from the padded user
 * password and O, then U from that file key. The password checks repeat these derivations and
 * compare with the stored U, copying the file key into keys only on a match. SecurityObjectKey
 * turns the file key into the key for one object's strings and streams.
 */
#include "engine/core/security/security_keys_detail.h"

#include <algorithm>
#include <cstring>

#include "engine/core/security/md5.h"
#include "engine/core/security/rc4_detail.h"
#include "engine/core/base/secure_zero.h"

namespace tavex {
namespace {

constexpr uint8_t kPadString[32] = {
    0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e, 0x56, 0xff, 0xfa, 0x01, 0x08,
    0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68, 0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a};

// Rounds of re-hashing that revision 3 and above add to key derivations.
constexpr int kHashRounds = 50;
// Extra RC4 passes of revision 3 and above, keyed with key bytes XOR 1..19.
constexpr int kExtraPasses = 19;

// Every derivation uses this clamped length rather than keyLength itself, so an out-of-range
// stored length still yields a bounded key.
uint32_t KeyLength(const SecurityKeys* keys) {
  return static_cast<uint32_t>(std::clamp(keys->keyLength, kMinFileKeyLength, kMaxFileKeyLength));
}

// Hashes the low bytes of value, lowest first; bytes must be 4 or less. Example: 0x012345 with 3
// bytes hashes 45 23 01.
void Md5UpdateLittleEndian(Md5Context* md5, uint32_t value, uint32_t bytes) {
  uint8_t encoded[4];
  for (uint32_t n = 0; n < bytes; ++n) encoded[n] = static_cast<uint8_t>(value >> (8 * n));
  Md5Update(md5, encoded, bytes);
}

// Replaces the digest by the MD5 of its first keyLength bytes, 50 times.
void Rehash(uint8_t digest[16], uint32_t keyLength) {
  // Every round hashes only keyLength bytes of the previous digest; a 5-byte key rehashes 5 bytes
  // each time, not 16.
  for (int round = 0; round < kHashRounds; ++round) Md5Digest(digest, keyLength, digest);
}

// RC4 over data in place, keyed with every key byte XOR mask.
void Rc4WithMask(const uint8_t* key, uint32_t keyLength, uint8_t mask, uint8_t* data,
                 uint32_t length) {
  uint8_t masked[16];
  // keyLength must be 16 or less to fit masked; mask 0 gives a plain RC4 pass.
  for (uint32_t n = 0; n < keyLength; ++n) masked[n] = key[n] ^ mask;
  Rc4State state;
  Rc4Init(masked, keyLength, &state);
  Rc4Crypt(data, data, length, &state);
  SecureZero(&state, sizeof state);
  SecureZero(masked, sizeof masked);
}

// The RC4 key that encrypts O: from the owner password, or the user password
// when there is no owner password.
void OwnerKey(const SecurityKeys* keys, const uint8_t* password, uint32_t length, uint8_t key[16]) {
  uint8_t padded[32];
  SecurityPadPassword(password, length, padded);
  Md5Digest(padded, 32, key);
  if (keys->R >= 3) Rehash(key, KeyLength(keys));
  SecureZero(padded, sizeof padded);
}

}  // namespace

void SecurityPadPassword(const uint8_t* password, uint32_t length, uint8_t padded[32]) {
  // Example: a 5-byte password keeps its 5 bytes followed by the first 27 pad bytes; anything past
  // 32 bytes is dropped.
  const uint32_t used = std::min<uint32_t>(length, 32);
  if (used > 0) std::memcpy(padded, password, used);
  std::memcpy(padded + used, kPadString, 32 - used);
}

void SecurityDeriveFileKey(const SecurityKeys* keys, const uint8_t* password, uint32_t length,
                           uint8_t fileKey[16]) {
  const uint32_t keyLength = KeyLength(keys);
  uint8_t padded[32];
  SecurityPadPassword(password, length, padded);
  Md5Context md5;
  Md5Init(&md5);
  Md5Update(&md5, padded, 32);
  Md5Update(&md5, keys->O, 32);
  // P is hashed as 4 little-endian bytes, so -4 hashes fc ff ff ff.
  Md5UpdateLittleEndian(&md5, static_cast<uint32_t>(keys->P), 4);
  if (keys->fileIdLength > 0) Md5Update(&md5, keys->fileId, keys->fileIdLength);
  if (keys->R >= 4 && !keys->encryptMetadata) Md5UpdateLittleEndian(&md5, 0xffffffffu, 4);
  uint8_t digest[16];
  Md5Final(&md5, digest);
  if (keys->R >= 3) Rehash(digest, keyLength);
  // Bytes of fileKey past keyLength are left untouched, which is why callers zero it first.
  std::memcpy(fileKey, digest, keyLength);
  SecureZero(digest, sizeof digest);
  SecureZero(padded, sizeof padded);
}

void SecurityComputeUserEntry(const SecurityKeys* keys, const uint8_t fileKey[16], uint8_t U[32]) {
  const uint32_t keyLength = KeyLength(keys);
  if (keys->R == 2) {
    std::memcpy(U, kPadString, 32);
    Rc4WithMask(fileKey, keyLength, 0, U, 32);
    return;
  }
  Md5Context md5;
  Md5Init(&md5);
  // For revision 3 and above, U takes the MD5 of the pad and file ID, then 20 RC4 passes with
  // masks 0 to 19 over its 16 bytes.
  Md5Update(&md5, kPadString, 32);
  if (keys->fileIdLength > 0) Md5Update(&md5, keys->fileId, keys->fileIdLength);
  Md5Final(&md5, U);
  for (int pass = 0; pass <= kExtraPasses; ++pass) {
    Rc4WithMask(fileKey, keyLength, static_cast<uint8_t>(pass), U, 16);
  }
  std::memset(U + 16, 0x20, 16);
}

void SecurityComputeOwnerEntry(const SecurityKeys* keys, const uint8_t* owner, uint32_t ownerLength,
                               const uint8_t* user, uint32_t userLength, uint8_t O[32]) {
  const uint32_t keyLength = KeyLength(keys);
  uint8_t key[16];
  // An empty owner password keys O with the user password, so the user password then also opens
  // the file as owner.
  if (ownerLength > 0) {
    OwnerKey(keys, owner, ownerLength, key);
  } else {
    OwnerKey(keys, user, userLength, key);
  }
  // O starts as the padded user password, which owner checks recover by undoing these passes.
  SecurityPadPassword(user, userLength, O);
  Rc4WithMask(key, keyLength, 0, O, 32);
  if (keys->R >= 3) {
    for (int pass = 1; pass <= kExtraPasses; ++pass) {
      Rc4WithMask(key, keyLength, static_cast<uint8_t>(pass), O, 32);
    }
  }
  SecureZero(key, sizeof key);
}

void SecurityComputeEntries(SecurityKeys* keys, const uint8_t* owner, uint32_t ownerLength,
                            const uint8_t* user, uint32_t userLength) {
  // Revision 2 always takes the minimum key length, whatever was set before.
  if (keys->R == 2) keys->keyLength = kMinFileKeyLength;
  SecurityComputeOwnerEntry(keys, owner, ownerLength, user, userLength, keys->O);
  // Zeroing first keeps the bytes past keyLength at zero, matching the zero-initialised key that a
  // successful check copies in.
  std::memset(keys->fileKey, 0, sizeof keys->fileKey);
  SecurityDeriveFileKey(keys, user, userLength, keys->fileKey);
  SecurityComputeUserEntry(keys, keys->fileKey, keys->U);
}

int32_t SecurityCheckUserPassword(SecurityKeys* keys, const uint8_t* password, uint32_t length) {
  uint8_t fileKey[16] = {};
  SecurityDeriveFileKey(keys, password, length, fileKey);
  uint8_t expected[32];
  SecurityComputeUserEntry(keys, fileKey, expected);
  // Revision 3 and above leave the last 16 bytes of U to the writer.
  const size_t compared = keys->R == 2 ? 32 : 16;
  const bool right = std::memcmp(expected, keys->U, compared) == 0;
  if (right) std::memcpy(keys->fileKey, fileKey, sizeof fileKey);
  SecureZero(fileKey, sizeof fileKey);
  SecureZero(expected, sizeof expected);
  return right ? 1 : 0;
}

int32_t SecurityCheckOwnerPassword(SecurityKeys* keys, const uint8_t* password, uint32_t length) {
  const uint32_t keyLength = KeyLength(keys);
  uint8_t key[16];
  OwnerKey(keys, password, length, key);
  uint8_t userPassword[32];
  // Undoing the RC4 on O yields the padded user password when the owner password is right.
  std::memcpy(userPassword, keys->O, 32);
  if (keys->R == 2) {
    Rc4WithMask(key, keyLength, 0, userPassword, 32);
  } else {
    for (int pass = kExtraPasses; pass >= 0; --pass) {
      Rc4WithMask(key, keyLength, static_cast<uint8_t>(pass), userPassword, 32);
    }
  }
  // A right owner password still returns 1 here; SecurityCheckPassword reports it as 2.
  const int32_t result = SecurityCheckUserPassword(keys, userPassword, 32);
  SecureZero(key, sizeof key);
  SecureZero(userPassword, sizeof userPassword);
  return result;
}

uint32_t SecurityObjectKey(const SecurityKeys* keys, uint32_t objectNumber, uint32_t generation,
                           bool aes, uint8_t objectKey[16]) {
  static constexpr uint8_t kAesSalt[4] = {0x73, 0x41, 0x6c, 0x54};  // "sAlT"
  const uint32_t keyLength = KeyLength(keys);
  Md5Context md5;
  Md5Init(&md5);
  Md5Update(&md5, keys->fileKey, keyLength);
  // Only the low 3 bytes of the number and the low 2 of the generation are hashed.
  Md5UpdateLittleEndian(&md5, objectNumber, 3);
  Md5UpdateLittleEndian(&md5, generation, 2);
  if (aes) Md5Update(&md5, kAesSalt, 4);
  uint8_t digest[16];
  Md5Final(&md5, digest);
  // Example: a 5-byte RC4 file key gives a 10-byte object key and a 16-byte one gives 16; AES
  // always takes the full digest.
  const uint32_t length = aes ? 16 : std::min<uint32_t>(keyLength + 5, 16);
  std::memcpy(objectKey, digest, length);
  SecureZero(digest, sizeof digest);
  return length;
}

}  // namespace tavex
