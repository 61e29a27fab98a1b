// Cos objects: the engine's model of PDF objects. Every object belongs to
// one document; it is either indirect (owned by the document's
// cross-reference table) or direct (owned by the one container holding it).
#pragma once

#include <cstdint>

#include "engine/core/base/atoms.h"
#include "engine/core/base/context.h"
#include "engine/core/base/stream.h"

namespace tavex {

struct EngineDocument;

enum CosKind : uint32_t {
  kCosReference = 1,
  kCosNull = 2,
  kCosInteger = 4,
  kCosReal = 8,
  kCosBoolean = 16,
  kCosName = 32,
  kCosString = 64,
  kCosDict = 128,
  kCosArray = 256,
  kCosStream = 512,
  kCosKeyword = 1024,
  kCosDelimiter = 2048,
  kCosEndOfFile = 4096,
};

// Kind masks of the walkers.
inline constexpr uint32_t kCosRefOrContainer = 0x381;
inline constexpr uint32_t kCosContainer = 0x380;
inline constexpr uint32_t kCosDictOrStream = 0x280;

// Containers deeper than this are refused by the parser and by the
// recursive walks, so no file can make the engine recurse without bound.
inline constexpr uint32_t kCosMaxNesting = 256;

struct CosObject;

struct CosDictEntry {
  Atom key;
  CosObject* value;
};

// Packed into 48 bytes: a large file holds hundreds of thousands of these.
struct CosObject {
  EngineDocument* document;
  CosObject* parent;  // direct objects: the container holding it
  uint32_t number;    // indirect objects
  uint16_t generation;
  CosKind kind : 13;
  uint16_t indirect : 1;
  // Reals read from a file are written back with the shortest text that
  // reads back as the same value; reals the engine computes keep the
  // four-decimal form of StreamWriteReal.
  uint16_t exactReal : 1;
  // A Real holding an integer read from a file that does not fit 32 bits:
  // written back as the integer's digits, where a real keeps its point.
  uint16_t wholeNumber : 1;
  union {
    struct {
      uint32_t number;
      uint16_t generation;
    } reference;
    int32_t integer;
    double real;
    uint8_t boolean;
    Atom name;
    struct {
      uint8_t hex;
      uint8_t* data;
      uint32_t length;
    } string;
    struct {
      uint32_t count;
      uint32_t capacity;
      CosDictEntry* entries;
    } dict;
    struct {
      uint32_t count;
      uint32_t capacity;
      uint32_t reservedWidth;
      CosObject** items;
    } array;
    struct {
      CosObject* dict;
      EngineStream* data;
      uint8_t filtered;
      // The dictionary already names FlateDecode, the data is still plain:
      // it is compressed when next needed (see deferred_deflate.h).
      uint8_t deflateLater;
      // The document keeps the encoded data this plain content was decoded
      // from (see content_origin.h).
      uint8_t keepsEncoded;
    } stream;
    char* keyword;
    uint32_t delimiter;
  };
};
static_assert(sizeof(void*) != 8 || sizeof(CosObject) == 48);

CosObject* CosNewInteger(EngineDocument* document, uint8_t indirect, int32_t value);
CosObject* CosNewReal(EngineDocument* document, uint8_t indirect, double value);
CosObject* CosNewBoolean(EngineDocument* document, uint8_t indirect, uint8_t value);
CosObject* CosNewName(EngineDocument* document, uint8_t indirect, Atom name);
CosObject* CosNewString(EngineDocument* document, uint8_t indirect, const void* bytes,
                        uint32_t length);
CosObject* CosNewArray(EngineDocument* document, uint8_t indirect, uint32_t capacity);
CosObject* CosNewDict(EngineDocument* document, uint8_t indirect, uint32_t capacity);
CosObject* CosNewStream(EngineDocument* document, uint8_t indirect, uint32_t dictCapacity);
CosObject* CosNewDirectStream(EngineDocument* document, uint32_t dictCapacity);
CosObject* CosNewStreamFromDict(CosObject* dict);
CosObject* CosNewReference(EngineDocument* document, uint32_t number, uint16_t generation);
CosObject* CosNewKeyword(EngineDocument* document, const char* text);
CosObject* CosNewDelimiter(EngineDocument* document, uint32_t code);
CosObject* CosNewEndOfFile(EngineDocument* document);

CosKind CosGetKind(const CosObject* object);
uint8_t CosIsIndirect(const CosObject* object);
CosObject* CosGetNull(EngineDocument* document);
uint32_t CosGetObjectNumber(const CosObject* object);
uint16_t CosGetGeneration(const CosObject* object);

int32_t CosGetInteger(const CosObject* object);
void CosSetInteger(CosObject* object, int32_t value);
double CosGetReal(const CosObject* object);
void CosSetReal(CosObject* object, double value);
double CosGetNumber(const CosObject* object);
// An integer however it is held: an Integer, or a whole Real past 32 bits
// (as integers past 32 bits are read). False, value untouched, for
// anything else, a Real such as 1.0 included, and for magnitudes of 2^63
// and more.
bool CosGetWholeNumber(const CosObject* object, int64_t& value);
uint8_t CosGetBoolean(const CosObject* object);
void CosSetBoolean(CosObject* object, uint8_t value);
Atom CosGetName(const CosObject* object);
void CosSetName(CosObject* object, Atom name);
const uint8_t* CosGetString(const CosObject* object, uint32_t& length);
void CosSetString(CosObject* object, const void* bytes, uint32_t length);
uint32_t CosStringGetLength(const CosObject* object);
uint8_t CosStringIsHex(const CosObject* object);
void CosStringSetHex(CosObject* object, uint8_t hex);
const char* CosGetKeyword(const CosObject* object);
uint32_t CosGetDelimiter(const CosObject* object);

uint32_t CosArrayCount(const CosObject* array);
// The puts below store a direct item itself and an indirect one as a
// reference. When they raise, the item stays the caller's to free; the
// ...OrFree forms in cos_put.h free it instead.
uint32_t CosArrayAppend(CosObject* array, CosObject* item);
uint32_t CosArrayInsert(CosObject* array, CosObject* item, uint32_t index);
CosObject* CosArrayGet(CosObject* array, uint32_t index);
CosObject* CosArrayGetRaw(CosObject* array, uint32_t index);
void CosArrayRemove(CosObject* array, uint32_t index);
void CosArrayClear(CosObject* array);

uint32_t CosDictCount(const CosObject* dict);
void CosDictGetEntry(CosObject* dict, uint32_t index, Atom& key, CosObject*& value);
// A Null value removes the key. When it raises, the value stays the caller's.
void CosDictPut(CosObject* dict, Atom key, CosObject* value);
CosObject* CosDictGet(CosObject* dict, Atom key);
CosObject* CosDictGetRaw(CosObject* dict, Atom key);
void CosDictRemove(CosObject* dict, Atom key);
void CosDictClear(CosObject* dict);

CosObject* CosStreamGetDict(const CosObject* stream);
EngineStream* CosStreamGetData(const CosObject* stream);
uint8_t CosStreamIsFiltered(const CosObject* stream);
void CosStreamUpdateFiltered(CosObject* stream);

void CosFree(CosObject* object);
CosObject* CosCopy(EngineDocument* target, CosObject* object);
Atom DictAddUniqueKey(EngineDocument* document, CosObject* dict, const char* prefix,
                      uint32_t& counter, CosObject* object);

// The context an object reaches through its document.
EngineContext* CosContext(const CosObject* object);

// Writing in PDF syntax; the length agrees with the bytes written.
void CosWrite(CosObject* object, EngineStream* stream);
uint32_t CosWrittenLength(CosObject* object);

}  // namespace tavex
