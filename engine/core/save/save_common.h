// What every writer of a whole file shares: the choice of encryption, the
// compaction before writing, the checked loading of source objects, the
// framing of indirect objects and the trailer entries.
#pragma once

#include <cstdint>

#include "engine/core/objects/cos.h"
#include "engine/core/security/security.h"
#include "engine/core/base/stream.h"

namespace tavex {

// The encryption of one save. The document in memory stays unencrypted:
// a writer encrypts a direct copy of each object it writes. Objects are
// encrypted through the document's own handler record, so new security
// takes that record's place for the length of the save while the loaded
// handler waits in putAside.
struct SaveSecurity {
  SecurityHandler* handler;  // null: the file is written without encryption
  SecurityHandler putAside;  // the loaded handler while new security is in use
  uint8_t newSecurity;       // putAside holds the loaded handler
  uint32_t encryptNumber;    // the Encrypt dictionary made by this save; 0 while none
  uint16_t encryptGeneration;
};

// A locked encrypted document has no catalog to write: 0x20006 "Corrupted
// File" before a writer changes anything.
void SaveRequireCatalog(EngineDocument* document);

// Fills security from the document's options: keepSecurity set → the loaded
// handler when the document was encrypted, else none; keepSecurity clear
// and newSecurity set → new standard security set up for this save.
void SaveChooseSecurity(EngineDocument* document, SaveSecurity& security);
// Makes the Encrypt dictionary when a handler is in use (a new indirect
// object, written unencrypted) and notes its number.
void SaveMakeEncryptDict(EngineDocument* document, SaveSecurity& security);
// Removes the Encrypt dictionary from the table, releases new security and
// gives the document its loaded handler back; never raises.
void SaveReleaseSecurity(EngineDocument* document, SaveSecurity& security);

// Drops every object not reachable from Root and Info, numbers the rest
// 1, 2, 3 ... in table order and trims the free tail of the table.
void SaveCompact(EngineDocument* document);
// What every writer does first: SaveCompact when compact is set, then
// whatever still waits for compression goes to the workers, which work
// through it while the writer goes through the objects in its own order.
// After the compaction, so that what nothing reaches is never compressed.
void SaveGatherObjects(EngineDocument* document, bool compact);

// CosLoadIndirect for a writer: an object that is in use and reachable but
// cannot be loaded (no header at its offset, a parse error) raises
// 0x20006 "Corrupted File" instead of being written as null.
CosObject* SaveLoadObject(EngineDocument* document, uint32_t number);

// The two header lines: "%PDF-1.<minor>\r\n" and a line of four bytes
// above 127 that marks the file as binary.
void SaveWriteHeader(EngineDocument* document, EngineStream* output);

// "<number> <generation> obj", the object as CosWrite writes it, and
// "\nendobj\n". A blank separates "obj" from a value that is not
// self-delimiting (references, null, numbers, booleans).
void SaveWritePlainObject(EngineStream* output, CosObject* object, uint32_t number,
                          uint16_t generation);
// The same with the encryption of the save: a direct copy is encrypted with
// the number and generation given, written and freed. The Encrypt
// dictionary itself is never encrypted.
void SaveWriteObject(EngineDocument* document, EngineStream* output,
                     const SaveSecurity& security, CosObject* object, uint32_t number,
                     uint16_t generation);

// "Root", and "Info" when the document has one, as references.
void SavePutRootAndInfo(EngineDocument* document, CosObject* dict);
// "Encrypt" as a reference, when this save made an Encrypt dictionary.
void SavePutEncrypt(EngineDocument* document, CosObject* dict, const SaveSecurity& security);
// "ID": two equal hexadecimal strings, the handler's file identifier when
// encrypting, else a new one.
void SavePutFileId(EngineDocument* document, CosObject* dict, const SaveSecurity& security);
// The classic trailer dictionary (direct): Size, Root, Info, Encrypt, ID.
CosObject* SaveBuildTrailer(EngineDocument* document, const SaveSecurity& security);
// The end of a classic file: the cross-reference table of every entry, the
// trailer, startxref with tableOffset (where "xref" lies in the file) and
// "%%EOF".
void SaveWriteClassicEnd(EngineDocument* document, EngineStream* output, CosObject* trailer,
                         uint32_t tableOffset);

}  // namespace tavex
