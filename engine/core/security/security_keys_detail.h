// The key computations of the PDF standard security handler (revisions 2 to
// 4) on plain bytes: password padding, the file key, the O and U entries,
// the password checks and the per-object keys.
#pragma once

#include <cstdint>

namespace tavex {

inline constexpr int32_t kMinFileKeyLength = 5;
inline constexpr int32_t kMaxFileKeyLength = 16;

// The byte-level part of a document's security handler. A key length
// outside 5 to 16 is treated as the nearest bound. fileId is borrowed: the
// first string of the file identifier, owned by whoever fills the record.
struct SecurityKeys {
  int32_t keyLength;    // bytes: 5 for 40-bit RC4, 16 for 128-bit keys
  uint8_t fileKey[16];  // only the first keyLength bytes count
  uint8_t O[32];
  uint8_t U[32];
  int32_t P;
  int32_t V;
  int32_t R;
  uint8_t encryptMetadata;
  const uint8_t* fileId;
  uint32_t fileIdLength;
};

// The password's first bytes up to 32, then the standard pad string.
void SecurityPadPassword(const uint8_t* password, uint32_t length, uint8_t padded[32]);

// The file key that the user password gives under keys' O, P, R, file ID
// and EncryptMetadata; writes keyLength bytes.
void SecurityDeriveFileKey(const SecurityKeys* keys, const uint8_t* password, uint32_t length,
                           uint8_t fileKey[16]);

// The U entry that fileKey gives: revision 2 all 32 bytes, revision 3 and
// above 16 bytes of check value and 16 bytes of 0x20.
void SecurityComputeUserEntry(const SecurityKeys* keys, const uint8_t fileKey[16], uint8_t U[32]);

// The O entry from the owner password, or from the user password when the
// owner password is empty.
void SecurityComputeOwnerEntry(const SecurityKeys* keys, const uint8_t* owner, uint32_t ownerLength,
                               const uint8_t* user, uint32_t userLength, uint8_t O[32]);

// New security: fills O, U and the file key from keyLength, R, P, the file
// ID and EncryptMetadata; revision 2 forces a 5-byte key.
void SecurityComputeEntries(SecurityKeys* keys, const uint8_t* owner, uint32_t ownerLength,
                            const uint8_t* user, uint32_t userLength);

// 1 when password is the user password, else 0. Only a right password
// changes the stored file key.
int32_t SecurityCheckUserPassword(SecurityKeys* keys, const uint8_t* password, uint32_t length);

// 1 when password is the owner password, else 0; on success the file key is
// the one of the user password recovered from O.
int32_t SecurityCheckOwnerPassword(SecurityKeys* keys, const uint8_t* password, uint32_t length);

// The key of one object's strings and streams: RC4 takes the first
// min(keyLength + 5, 16) bytes, AES all 16. Returns the key length.
uint32_t SecurityObjectKey(const SecurityKeys* keys, uint32_t objectNumber, uint32_t generation,
                           bool aes, uint8_t objectKey[16]);

}  // namespace tavex
