// The engine's handle for one PDF document, new or loaded.
#pragma once

#include <cstdint>

#include "engine/core/base/context.h"
#include "engine/core/objects/cos.h"
#include "engine/core/objects/cos_pool.h"
#include "engine/core/security/security.h"
#include "engine/core/base/stream.h"
#include "engine/core/base/vector.h"
#include "engine/core/objects/xref.h"
#include "engine/core/document/document_extension.h"

namespace tavex {

struct SignatureRecord;
struct LoadedFieldList;
struct MeasureContext;
struct DeflateAhead;
struct ContentOrigins;
struct AnnotsReferenceCount;

struct EngineDocument {
  EngineContext* context;
  CosObject nullObject;
  uint32_t xrefCount;
  uint32_t xrefCapacity;
  // The first number past a loaded file's own table: new objects are
  // numbered from here on, never below, and a reference read from the file
  // to a number from here on names nothing the file holds. 0 when no number
  // is the file's: a new document, or one a save has renumbered.
  uint32_t sourceNumbers;
  // Set while the cross-reference sections are read.
  uint8_t readingTable;
  CosObject* root;
  CosObject* info;
  uint32_t rootNumber;
  uint32_t rootGeneration;
  uint32_t infoNumber;
  uint32_t infoGeneration;
  uint8_t encrypted;
  uint8_t keepSecurity;
  uint8_t newSecurity;
  char* userPassword;
  char* ownerPassword;
  int32_t permissions;
  int32_t keyMode;
  uint8_t saveLinearized;
  uint8_t compactOnSave;
  uint8_t objectStreams;
  uint8_t encryptMetadata;
  XrefEntry* xrefTable;
  int32_t minorVersion;
  SecurityHandler security;
  EngineStream* sourceStream;
  uint8_t ownsSource;
  PointerVector* pageList;
  PointerVector* fonts;
  PointerVector* images;
  uint8_t jpegQuality;
  ElementVector* extGStates;
  ElementVector* spareVector;
  PointerVector* createdFields;
  uint8_t signOnSave;
  SignatureRecord* pendingSignature;
  uint8_t loadedFieldsBuilt;
  LoadedFieldList* loadedFields;
  uint8_t dropXfa;
  uint8_t addRedrawScript;
  PointerVector* installedFonts;
  uint8_t openAfterSave;
  uint8_t colorImagesDct;
  MeasureContext* measureDC;
  uint8_t monoImagesJbig2;
  uint8_t measureDCFromScreen;
  // The compression running ahead of the writer during a save, else null,
  // and the plain bytes of the streams whose compression waits.
  DeflateAhead* deflateAhead;
  uint64_t deflateWaitingBytes;
  // What page content decoded for a canvas was decoded from, else null.
  ContentOrigins* contentOrigins;
  // Who names the indirect Annots arrays of pages (see page_annots.h), once
  // counted, else null.
  AnnotsReferenceCount* annotsReferences;
  // Where the document's objects live.
  CosObjectPool objectPool;
  // The layers above the core, by DocumentLayer.
  DocumentExtension extensions[kLayerCount];
};

// The Producer of every Info dictionary the engine makes.
inline constexpr char kEngineProducer[] = "TavexPDF Engine 2.x";

// Keys of the document information dictionary, by the index that
// DocGetInfo and DocSetInfo take.
enum InfoKey : int32_t {
  kInfoCreator = 0,
  kInfoAuthor = 1,
  kInfoCreationDate = 2,
  kInfoProducer = 3,
  kInfoTitle = 4,
  kInfoSubject = 5,
  kInfoKeywords = 6,
  kInfoModDate = 7,
};

EngineDocument* DocNew(EngineContext* context);
EngineDocument* DocOpenFile(EngineContext* context, const char* path);
// The file behind a descriptor the caller opened for reading, read whole
// at once; the descriptor stays open and the caller's, and the document
// never reads it again.
EngineDocument* DocOpenDescriptor(EngineContext* context, int descriptor);
EngineDocument* DocOpenMemory(EngineContext* context, const void* buffer, uint32_t length);
EngineDocument* DocOpenStream(EngineContext* context, EngineStream* stream);
void DocFree(EngineDocument* document);
// Parses every object the table holds once, keeping none but the members
// of object streams (strings and stream data are neither decrypted nor
// decoded); raises the error of the first that does not parse, or
// "Corrupted File" for an entry whose object is not where the table says.
// An encrypted document's password must be checked first.
void DocParseAllObjects(EngineDocument* document);
// The same pass for a look at what the file holds: each object is shown to
// visitor (see CosParseIndirect); one that is missing or does not parse is
// passed over, and only errors beyond the object's own (memory, input)
// are raised.
void DocVisitAllObjects(EngineDocument* document, ObjectVisitor visitor);
void DocTrimXref(EngineDocument* document);

// Save options; flags are 0 or non-zero.
uint8_t DocIsEncrypted(const EngineDocument* document);
void DocSetLinearized(EngineDocument* document, uint8_t flag);
void DocSetCompactOnSave(EngineDocument* document, uint8_t flag);
// Setting the flag raises the version to at least 1.5; clearing it keeps
// the version.
void DocSetObjectStreams(EngineDocument* document, uint8_t flag);
// Quality 0..100; anything else raises 13 and keeps the old quality.
void DocSetJpegQuality(EngineDocument* document, int32_t quality);
void DocSetColorCompression(EngineDocument* document, uint8_t flag);
void DocSetMonoCompression(EngineDocument* document, uint8_t flag);
void DocSetOpenAfterSave(EngineDocument* document, uint8_t flag);
// The document keeps its own copy of measure; null restores the default
// device.
void DocSetMeasureDC(EngineDocument* document, const MeasureContext* measure);
int32_t DocGetMinorVersion(const EngineDocument* document);
void DocRequireMinorVersion(EngineDocument* document, int32_t minorVersion);

// The bytes of an Info string (owned by the object, not NUL-terminated), or
// null with length 0 when there is none.
const uint8_t* DocGetInfo(EngineDocument* document, int32_t keyIndex, uint32_t& length);
// Creates the Info dictionary when the document has none.
void DocSetInfo(EngineDocument* document, int32_t keyIndex, const void* bytes, uint32_t length);
CosObject* DocGetRoot(EngineDocument* document);

}  // namespace tavex
