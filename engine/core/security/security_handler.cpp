/*
 * Connects the save options and the password checks to the handler's key computations.
 * SecuritySetupForSave fills V, R, key length and P from the document's options and drops the
 * crypt filters read from the file. It then attaches a newly made file identifier and only after
 * that computes O, U and the file key, which hash that identifier. The handler owns fileId, and
 * ReplaceFileId frees the old object before attaching the next.
 */
#include "engine/core/security/security_handler_detail.h"

#include <cstring>
#include <ctime>

#include "engine/core/document/document.h"
#include "engine/core/security/md5.h"

namespace tavex {
namespace {

// P with every permission refused, before the options add theirs: bits 1-6
// clear (revision 2); 128-bit security also clears bits 9-12.
constexpr int32_t kRefuseAll40 = -64;
constexpr int32_t kRefuseAll128 = -3904;

// Maps one save-option bit to its P bit; entries marked only128 are ignored for 40-bit security.
struct PermissionBit {
  int32_t option;
  int32_t p;
  bool only128;
};

constexpr PermissionBit kPermissionBits[] = {
    {1, 0x4, false},     // print
    {2, 0x8, false},     // modify contents
    {4, 0x10, false},    // copy text and graphics
    {8, 0x20, false},    // add or modify annotations
    {16, 0x100, true},   // fill in form fields
    {32, 0x200, true},   // extract for accessibility
    {64, 0x400, true},   // assemble the document
};
// Any option bit from 128 up asks for high-quality printing.
constexpr int32_t kHighQualityPrintOptions = ~int32_t{127};
constexpr int32_t kHighQualityPrintBit = 0x800;

// Starts from the refuse-all value and ORs in each granted bit. Example: options 5 (print, copy)
// at 40 bits give -64 | 0x4 | 0x10 = -44. Options 1|16|128 at 128 bits give -3904 | 0x4 | 0x100 |
// 0x800 = -1596.
int32_t PermissionsToP(int32_t options, bool is128) {
  int32_t p = is128 ? kRefuseAll128 : kRefuseAll40;
  for (const PermissionBit& bit : kPermissionBits) {
    if ((options & bit.option) && (is128 || !bit.only128)) p |= bit.p;
  }
  if (is128 && (options & kHighQualityPrintOptions)) p |= kHighQualityPrintBit;
  return p;
}

// Null counts as empty, so passwords and seeds may be null.
uint32_t TextLength(const char* text) {
  return text ? static_cast<uint32_t>(std::strlen(text)) : 0;
}

// The handler's key computations read the file ID through a borrowed pointer.
void AttachFileId(SecurityHandler* handler, CosObject* fileId) {
  handler->fileId = fileId;
  // keys holds only a pointer into this string object, so the object must stay alive as long as
  // keys uses it.
  handler->keys.fileId = fileId->string.data;
  handler->keys.fileIdLength = fileId->string.length;
}

void ReplaceFileId(SecurityHandler* handler, CosObject* fileId) {
  // The held object is freed first, so fileId must be a different object from it.
  CosFree(handler->fileId);
  AttachFileId(handler, fileId);
}

// New security has one crypt filter of its own; the loaded ones go.
void DropLoadedCryptFilters(EngineDocument* document, SecurityHandler* handler) {
  CosFree(handler->CF);
  // The null object replaces the freed dictionary, so later kind checks on CF see no filters.
  handler->CF = CosGetNull(document);
  EngineFree(document->context, handler->cryptFilters);
  handler->cryptFilters = nullptr;
  handler->cryptFilterCount = 0;
}

}  // namespace

int32_t SecurityCheckPassword(SecurityHandler* handler, const uint8_t* password, uint32_t length) {
  // The owner password is tried first, so a password that opens both returns 2.
  if (SecurityCheckOwnerPassword(&handler->keys, password, length)) return 2;
  if (SecurityCheckUserPassword(&handler->keys, password, length)) return 1;
  return 0;
}

void SecuritySetupForSave(EngineDocument* document, SecurityHandler* handler) {
  SecurityKeys& keys = handler->keys;
  const auto mode = static_cast<EncryptionMode>(document->keyMode);
  const bool is128 = mode != kEncryptRc4With40;
  handler->encryptionMode = mode;
  if (!is128) {
    keys.V = 1;
    keys.R = 2;
    keys.keyLength = 5;
  } else {
    keys.keyLength = 16;
    // 128-bit RC4 with metadata encrypted can stay at V 2, R 3 without crypt filters. AES, or
    // metadata left plain, needs V 4, R 4, since only revision 4 writes EncryptMetadata and mixes
    // it into the file key.
    const bool plainRc4 = document->encryptMetadata && mode == kEncryptRc4With128;
    keys.V = plainRc4 ? 2 : 4;
    keys.R = plainRc4 ? 3 : 4;
  }
  keys.P = PermissionsToP(document->permissions, is128);
  keys.encryptMetadata = document->encryptMetadata ? 1 : 0;
  // This flag makes the written Encrypt dictionary carry a new crypt filter instead of the loaded
  // ones.
  handler->setUpForSave = 1;
  DropLoadedCryptFilters(document, handler);
  ReplaceFileId(handler, MakeFileId(document, kEngineBanner));
  SecurityComputeKeys(handler, document->ownerPassword, document->userPassword);
}

void SecurityComputeKeys(SecurityHandler* handler, const char* ownerPassword,
                         const char* userPassword) {
  SecurityComputeEntries(&handler->keys, reinterpret_cast<const uint8_t*>(ownerPassword),
                         TextLength(ownerPassword), reinterpret_cast<const uint8_t*>(userPassword),
                         TextLength(userPassword));
}

CosObject* MakeFileId(EngineDocument* document, const char* seed) {
  EngineContext* context = document->context;
  Md5Context md5;
  Md5Init(&md5);
  Md5Update(&md5, reinterpret_cast<const uint8_t*>(seed), TextLength(seed));
  // The time is cut to 32 bits and hashed as 4 bytes, lowest first.
  const auto now = static_cast<uint32_t>(std::time(nullptr));
  const uint8_t time[4] = {static_cast<uint8_t>(now), static_cast<uint8_t>(now >> 8),
                           static_cast<uint8_t>(now >> 16), static_cast<uint8_t>(now >> 24)};
  Md5Update(&md5, time, 4);
  // The time alone repeats within a second; random bytes keep two files
  // apart.
  uint8_t salt[16];
  RandomBytesFunction random = document->security.random;
  (random ? random : SystemRandomBytes)(context, salt, sizeof salt);
  Md5Update(&md5, salt, sizeof salt);
  uint8_t digest[16];
  Md5Final(&md5, digest);
  return CosNewString(document, 0, digest, sizeof digest);
}

void SecuritySetParameters(EngineDocument* document, SecurityHandler* handler, int32_t V,
                           int32_t R, int32_t keyLength, CosObject* fileId) {
  if (fileId->kind != kCosString) RaiseError(document->context, err::kInvalidEncrypt);
  CosObject* copy = CosCopy(document, fileId);
  handler->keys.V = V;
  handler->keys.R = R;
  handler->keys.keyLength = keyLength;
  // O, U and the file key are not recomputed here; SecurityComputeKeys must run afterwards for
  // them to match the new parameters.
  ReplaceFileId(handler, copy);
}

}  // namespace tavex
