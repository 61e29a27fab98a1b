// The standard security handler's state, one per document.
#pragma once

#include <cstdint>

#include "engine/core/security/aes_detail.h"
#include "engine/core/base/atoms.h"
#include "engine/core/objects/cos.h"
#include "engine/core/security/security_keys_detail.h"

namespace tavex {

enum CryptMethod : int32_t {
  kCryptNone = 0,
  kCryptV2 = 1,     // RC4
  kCryptAesV2 = 2,  // AES-128 in CBC mode
};

enum EncryptionMode : int32_t {
  kEncryptRc4With40 = 0,
  kEncryptRc4With128 = 1,
  kEncryptAes128 = 2,
};

struct CryptFilterEntry {
  Atom name;
  CryptMethod method;
};

// The key material and revision (key length, file key, O, U, P, V, R,
// EncryptMetadata, the file identifier's bytes) sit in keys, where the key
// computations work on them.
struct SecurityHandler {
  SecurityKeys keys;
  CosObject* fileId;  // the first string of the file identifier; owned
  CryptFilterEntry* cryptFilters;
  uint32_t cryptFilterCount;
  CosObject* CF;
  CryptMethod strfMethod;
  CryptMethod stmfMethod;
  Atom strfName;
  Atom stmfName;
  // Embedded file streams take the crypt filter EFF names, StmF's when the
  // dictionary names none (effName is then kNoAtom, and none is written
  // back).
  CryptMethod effMethod;
  Atom effName;
  // Set once the objects that EF dictionaries name are marked in the table,
  // which is needed only while effMethod differs from stmfMethod.
  uint8_t embeddedFilesMarked;
  uint8_t setUpForSave;
  EncryptionMode encryptionMode;
  // Source of AES initialisation vectors and file-identifier salt; null
  // means the operating system's secure random source. Tests install a
  // deterministic one.
  RandomBytesFunction random;
};

}  // namespace tavex
