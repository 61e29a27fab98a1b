// A document's cross-reference table: one entry per object number.
#pragma once

#include <cstdint>

#include "engine/core/objects/cos.h"

namespace tavex {

enum XrefState : uint32_t {
  kXrefFree = 0,
  kXrefInUse = 1,
  kXrefInObjectStream = 2,
};

struct XrefEntry {
  // InUse: byte offset of the object's header in the source, -1 for an
  // object made in memory; InObjectStream: the number of the object stream
  // holding it; Free: -1.
  int64_t offset;
  uint16_t generation;
  XrefState state;
  uint8_t loaded;
  uint8_t loading;  // set while the entry is being parsed, against re-entry
  // A file specification's EF dictionary names this object: an embedded
  // file stream, crypted with the EFF filter (kept only while that filter
  // differs from StmF's).
  uint8_t embeddedFile;
  // Which cross-reference section set this entry (1 = the newest read, 0 =
  // none yet): an older section never overrides a newer one.
  uint32_t section;
  CosObject* object;
};

// Makes room for entries up to count (new ones never used) and returns the
// table; the count is raised to count.
void XrefEnsureCount(EngineDocument* document, uint32_t count);
// Numbers the object past the table, and never below the loaded file's own
// numbers.
uint32_t XrefRegister(EngineDocument* document, CosObject* object);
// Whether number is past the loaded file's own table: one that new objects
// take, and that a reference read from the file names nothing by.
bool XrefIsNewNumber(const EngineDocument* document, uint32_t number);
// Ends the reading of a loaded file's table: the numbers it holds become
// the file's own, and every reference already read that names a number past
// them is pointed at number 0, which no object ever takes.
void XrefSealSourceNumbers(EngineDocument* document);
void XrefVoidNewNumberReferences(EngineDocument* document, CosObject* object);
void XrefFreeEntry(EngineDocument* document, uint32_t number);
void XrefDeleteEntry(EngineDocument* document, uint32_t number);
CosObject* CosLoadIndirect(EngineDocument* document, uint32_t number);
// What a pass over a document's objects shows each object to.
struct ObjectVisitor {
  void (*visit)(void* user, CosObject* object);
  void* user;
};

// Parses the object the table gives number as a check, keeping it only
// where it is an object stream, whose members are then installed as by
// CosLoadIndirect: strings and stream data stay as the file holds them,
// neither decrypted nor decoded. Raises what parsing raises; false when
// no object stands where the table says, or for a free number. visitor,
// when given, sees the object: a loaded one as it is, one parsed from the
// source before it is dropped; an object stream's members only as its
// own numbers are reached.
bool CosParseIndirect(EngineDocument* document, uint32_t number, ObjectVisitor visitor = {});
// Installs the members of the object stream that the table gives the
// number holder; every other member it lists is left alone. False, with
// nothing read, for one whose N is 0: it lists no member.
bool XrefLoadObjectStream(EngineDocument* document, uint32_t holder, CosObject* stream);
void XrefCollectGarbage(EngineDocument* document, uint32_t* liveCount);
// Gives every object the number newNumbers holds at its present number (one
// for each entry of the table) and moves the entries there; free entries
// take numbers past the live ones, where trimming drops them. A reference
// to a number past the table takes number 0. No number is the file's
// afterwards.
void XrefRenumber(EngineDocument* document, const uint32_t* newNumbers);
void CosCountReferences(EngineDocument* document, uint32_t& counter, uint32_t number);

}  // namespace tavex
