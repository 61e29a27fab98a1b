// Helpers shared by the writers of whole files.
#include "engine/core/save/save_common.h"

#include <cstring>

#include "engine/core/document/document.h"
#include "engine/core/filters/deflate_ahead_detail.h"
#include "engine/core/objects/cos_put.h"
#include "engine/core/security/embedded_files_detail.h"
#include "engine/core/security/object_crypt.h"
#include "engine/core/base/secure_zero.h"
#include "engine/core/security/security_dict_detail.h"
#include "engine/core/security/security_handler_detail.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/base/writers.h"
#include "engine/core/objects/xref.h"
#include "engine/core/save/save_table_detail.h"

namespace tavex {
namespace {

// Given to free entries in the renumbering map; it lies above every number a used entry gets
// there, since those count up from 1.
constexpr uint32_t kLastNumber = 0x7FFFFFFF;

// A parse, filter or decryption failure while loading a source object means
// the file is damaged; anything else (memory, input/output) passes as it is.
template <class Body>
auto LoadMappingErrors(EngineDocument* document, Body&& body) {
  EngineContext* context = document->context;
  // Both branches raise, so this handler never has to produce a value of body's type.
  return EngineRecover(context, body, [&](ErrorCode code) -> decltype(body()) {
    // The upper 16 bits of a code give its level; any object-level code becomes Corrupted File,
    // and every other code is raised again unchanged.
    if ((code >> 16) == kCosObjectLevel) RaiseError(context, err::kCorruptedFile);
    RaiseError(context, code);
  });
}

bool Reachable(EngineDocument* document, uint32_t number) {
  // An indirect Info dictionary counts as reachable even when no object refers to it, because the
  // trailer names it.
  if (document->info->indirect && document->info->number == number) return true;
  uint32_t references = 0;
  CosCountReferences(document, references, number);
  return references > 0;
}

void ReleaseHandler(EngineDocument* document, SecurityHandler& handler) {
  CosFree(handler.fileId);
  CosFree(handler.CF);
  EngineFree(document->context, handler.cryptFilters);
  // The key material is wiped so that it does not stay in the record after release.
  SecureZero(&handler.keys, sizeof handler.keys);
}

// Under a kept handler whose EFF filter crypts otherwise than StmF's, the
// EF dictionaries the document holds now decide which streams take EFF's
// method. Every object is loaded first, decrypted by the marks the file
// gave.
void MarkEmbeddedFilesForSave(EngineDocument* document) {
  // When EFF and StmF crypt alike, no stream needs a different method and nothing is loaded.
  if (!SecurityEmbeddedFilesDiffer(&document->security)) return;
  for (uint32_t i = 1; i < document->xrefCount; ++i) {
    // Loading through SaveLoadObject makes a reachable object that fails to load raise Corrupted
    // File here, before anything is written.
    if (document->xrefTable[i].state != kXrefFree) SaveLoadObject(document, i);
  }
  SecurityMarkLoadedEmbeddedFiles(document);
}

}  // namespace

void SaveRequireCatalog(EngineDocument* document) {
  // Any other kind of Root, including null, raises.
  if (document->root->kind != kCosDict) RaiseError(document->context, err::kCorruptedFile);
}

void SaveChooseSecurity(EngineDocument* document, SaveSecurity& security) {
  // The all-zero record is the "nothing to undo" state: no handler, no new security, encryptNumber
  // 0.
  std::memset(&security, 0, sizeof security);
  if (document->keepSecurity) {
    // With keepSecurity set on an unencrypted document, handler stays null and the file is written
    // plain.
    if (document->encrypted) {
      security.handler = &document->security;
      DocRequireMinorVersion(document, SecurityRequiredMinorVersion(security.handler));
      MarkEmbeddedFilesForSave(document);
    }
    return;
  }
  if (!document->newSecurity) return;
  SecurityHandler& current = document->security;
  security.putAside = current;
  security.newSecurity = 1;
  // The loaded handler now lives only in putAside; SaveReleaseSecurity is what puts it back into
  // the document.
  current = SecurityHandler{};
  current.fileId = &document->nullObject;
  current.CF = &document->nullObject;
  // The new handler takes over the loaded handler's random value rather than starting from the
  // zeroed record's.
  current.random = security.putAside.random;
  security.handler = &current;
  // If setup fails, SaveReleaseSecurity frees the partly built handler and restores the loaded
  // one.
  EngineTry(
      document->context, [&] { SecuritySetupForSave(document, &current); },
      [&] { SaveReleaseSecurity(document, security); });
  // The header is written before the Encrypt dictionary: the version its
  // methods need is settled now.
  DocRequireMinorVersion(document, SecurityRequiredMinorVersion(&current));
}

void SaveMakeEncryptDict(EngineDocument* document, SaveSecurity& security) {
  if (!security.handler) return;
  CosObject* encrypt = SecurityWriteEncryptDict(document, security.handler);
  // SaveWriteObject skips encryption for this number, and SaveReleaseSecurity deletes it from the
  // table.
  security.encryptNumber = encrypt->number;
  security.encryptGeneration = encrypt->generation;
}

void SaveReleaseSecurity(EngineDocument* document, SaveSecurity& security) {
  // Runs before the handler swap, so the table loses the dictionary whether the security was kept
  // or new.
  if (security.encryptNumber != 0) XrefDeleteEntry(document, security.encryptNumber);
  security.encryptNumber = 0;
  if (security.newSecurity) {
    ReleaseHandler(document, document->security);
    document->security = security.putAside;
    security.newSecurity = 0;
  }
  security.handler = nullptr;
}

void SaveCompact(EngineDocument* document) {
  // A source object that fails to parse during the walk raises Corrupted File rather than its own
  // code.
  LoadMappingErrors(document, [&] { XrefCollectGarbage(document, nullptr); });
  XrefEntry* table = document->xrefTable;
  SaveTable numbers(document->context);
  uint32_t* newNumbers = numbers.NewNumbers(document);
  uint32_t next = 1;
  for (uint32_t i = 1; i < document->xrefCount; ++i) {
    XrefEntry& entry = table[i];
    // Everything still in use was reached by the walk, which loaded it; one
    // that did not load is lost data.
    if (entry.state != kXrefFree && !entry.loaded) {
      RaiseError(document->context, err::kCorruptedFile);
    }
    // Example: entries 1 free, 2 used, 3 used, 4 free map to kLastNumber, 1, 2, kLastNumber. Slot
    // 0 is never written.
    newNumbers[i] = entry.state == kXrefFree ? kLastNumber : next++;
  }
  XrefRenumber(document, newNumbers);
  // After renumbering, the free entries sit at the end of the table, where trimming removes them.
  DocTrimXref(document);
}

void SaveGatherObjects(EngineDocument* document, bool compact) {
  if (compact) SaveCompact(document);
  // Called after compaction so that objects nothing reaches are never sent for compression.
  DeflateAheadSubmitWaiting(document);
}

CosObject* SaveLoadObject(EngineDocument* document, uint32_t number) {
  CosObject* object = LoadMappingErrors(document, [&] { return CosLoadIndirect(document, number); });
  // A number beyond the table has no entry to check, so its object is returned unchecked.
  if (number >= document->xrefCount) return object;
  const XrefEntry& entry = document->xrefTable[number];
  // An entry that is in use but did not load is an error only when something refers to it; the
  // reference count also runs under LoadMappingErrors.
  if (entry.state != kXrefFree && !entry.loaded &&
      LoadMappingErrors(document, [&] { return Reachable(document, number); })) {
    RaiseError(document->context, err::kCorruptedFile);
  }
  return object;
}

void SaveWriteHeader(EngineDocument* document, EngineStream* output) {
  const char header[] = {'%', 'P', 'D', 'F', '-', '1', '.',
                         static_cast<char>('0' + document->minorVersion), '\r', '\n',
                         '\x25', '\xd8', '\xc2', '\xc0', '\xcc', '\r', '\n'};
  StreamWrite(output, header, sizeof header);
}

void SaveWritePlainObject(EngineStream* output, CosObject* object, uint32_t number,
                          uint16_t generation) {
  // Holds both integers and " obj " with room to spare.
  char text[40];
  char* end = text;
  end += std::strlen(IntegerToText(static_cast<int32_t>(number), end));
  *end++ = ' ';
  end += std::strlen(IntegerToText(generation, end));
  std::memcpy(end, " obj ", 5);
  // Example: object 12, generation 0 gives "12 0 obj " before an integer but "12 0 obj" directly
  // before a dictionary's "<<".
  end += object->kind < kCosName ? 5 : 4;
  StreamWrite(output, text, static_cast<uint32_t>(end - text));
  CosWrite(object, output);
  StreamWrite(output, "\nendobj\n", 8);
}

void SaveWriteObject(EngineDocument* document, EngineStream* output,
                     const SaveSecurity& security, CosObject* object, uint32_t number,
                     uint16_t generation) {
  if (!security.handler || number == security.encryptNumber) {
    SaveWritePlainObject(output, object, number, generation);
    return;
  }
  // Only the copy is encrypted, so the document's object keeps its plain content. EngineFinally
  // frees the copy on success and on failure alike.
  CosObject* copy = CosCopy(document, object);
  EngineFinally(
      document->context,
      [&] {
        SecurityCryptObject(document, copy, number, generation, kCryptEncrypt);
        SaveWritePlainObject(output, copy, number, generation);
      },
      [&] { CosFree(copy); });
}

void SavePutRootAndInfo(EngineDocument* document, CosObject* dict) {
  EngineContext* context = document->context;
  CosDictPut(dict, WellKnownAtom(context, kNameRoot), document->root);
  // Info is written only when it is a dictionary; a null or missing Info leaves the entry out.
  if (document->info->kind == kCosDict) {
    CosDictPut(dict, WellKnownAtom(context, kNameInfo), document->info);
  }
}

void SavePutEncrypt(EngineDocument* document, CosObject* dict, const SaveSecurity& security) {
  if (security.encryptNumber == 0) return;
  CosDictPutOrFree(dict, kNameEncrypt,
                   CosNewReference(document, security.encryptNumber, security.encryptGeneration));
}

void SavePutFileId(EngineDocument* document, CosObject* dict, const SaveSecurity& security) {
  EngineContext* context = document->context;
  CosObject* id = CosNewArray(document, 0, 2);
  EngineTry(
      context,
      [&] {
        // The encrypting handler's identifier is copied because its keys were derived with it;
        // without a handler, a new identifier is made from the engine banner.
        CosObject* first = security.handler ? CosCopy(document, security.handler->fileId)
                                            : MakeFileId(document, kEngineBanner);
        CosStringSetHex(first, 1);
        CosArrayAppend(id, first);
        // The second element is a copy of the first, so both strings are equal and both are
        // hexadecimal.
        CosArrayAppend(id, CosCopy(document, first));
        CosDictPut(dict, WellKnownAtom(context, kNameID), id);
      },
      [&] { CosFree(id); });
}

CosObject* SaveBuildTrailer(EngineDocument* document, const SaveSecurity& security) {
  CosObject* trailer = CosNewDict(document, 0, 5);
  return EngineTry(
      document->context,
      [&] {
        CosDictPutOrFree(trailer, kNameSize,
                         CosNewInteger(document, 0, static_cast<int32_t>(document->xrefCount)));
        SavePutRootAndInfo(document, trailer);
        SavePutEncrypt(document, trailer, security);
        SavePutFileId(document, trailer, security);
        return trailer;
      },
      [&] { CosFree(trailer); });
}

}  // namespace tavex
