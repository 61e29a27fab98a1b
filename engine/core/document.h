// The engine's handle for one PDF document, new or loaded.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/cos.h"
#include "engine/core/security.h"
#include "engine/core/stream.h"
#include "engine/core/vector.h"
#include "engine/core/xref.h"

namespace tavex {

struct SignatureRecord;
struct LoadedFieldList;
struct MeasureContext;

struct EngineDocument {
  EngineContext* context;
  CosObject nullObject;
  uint32_t xrefCount;
  uint32_t xrefCapacity;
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
};

namespace err {
inline constexpr ErrorCode kDecryptedFile = 0x20002;
inline constexpr ErrorCode kCorruptedTrailer = 0x20003;
inline constexpr ErrorCode kCorruptedFile = 0x20006;
}  // namespace err

EngineDocument* DocNew(EngineContext* context);
EngineDocument* DocOpenFile(EngineContext* context, const char* path);
EngineDocument* DocOpenMemory(EngineContext* context, const void* buffer, uint32_t length);
EngineDocument* DocOpenStream(EngineContext* context, EngineStream* stream);
void DocFree(EngineDocument* document);
void DocTrimXref(EngineDocument* document);

}  // namespace tavex
