// Creating, opening and releasing documents.
#include "engine/core/document/document.h"

#include <cstring>

#include "engine/core/document/content_origin.h"
#include "engine/core/filters/deflate_ahead_detail.h"
#include "engine/core/objects/cos_put.h"
#include "engine/core/base/owned.h"
#include "engine/core/base/vector.h"
#include "engine/core/base/measure_context.h"
#include "engine/core/document/page_annots.h"
#include "engine/core/document/page_list.h"
#include "engine/core/base/secure_zero.h"
#include "engine/core/security/security_dict_detail.h"
#include "engine/core/parse/xref_reader_detail.h"
#include "engine/core/document/page_list_detail.h"

namespace tavex {
namespace {

// Zeroing first leaves every field not set below at 0 or null; the object pointers then point at
// the record's own null object, which stands for none throughout this file.
EngineDocument* NewRecord(EngineContext* context) {
  auto* document = static_cast<EngineDocument*>(EngineAlloc(context, sizeof(EngineDocument)));
  std::memset(document, 0, sizeof(EngineDocument));
  document->context = context;
  document->nullObject.document = document;
  document->nullObject.kind = kCosNull;
  document->root = &document->nullObject;
  document->info = &document->nullObject;
  document->keepSecurity = 1;
  document->saveLinearized = 1;
  document->compactOnSave = 1;
  document->encryptMetadata = 1;
  document->jpegQuality = 65;
  document->measureDCFromScreen = 1;
  document->security.fileId = &document->nullObject;
  document->security.CF = &document->nullObject;
  // Nothing but the raw record has been allocated when the measure context is made, so freeing
  // that record is all a failure needs.
  EngineTry(
      context, [&] { document->measureDC = MeasureContextNew(context, nullptr); },
      [&] { EngineFree(context, document); });
  return document;
}

// Entry 0 heads the free list and is never given an object.
void AllocateFirstEntry(EngineDocument* document) {
  document->xrefTable =
      static_cast<XrefEntry*>(EngineAlloc(document->context, sizeof(XrefEntry)));
  document->xrefTable[0] = XrefEntry{-1, 0, kXrefFree, 0, 0, 0, 0, &document->nullObject};
  document->xrefCount = 1;
  document->xrefCapacity = 1;
}

void FreeTable(EngineDocument* document) {
  // Entry 0 holds the null object and is skipped; only loaded entries own an object, and each is
  // pointed back at the null object once freed.
  for (uint32_t i = 1; i < document->xrefCount; ++i) {
    XrefEntry& entry = document->xrefTable[i];
    if (entry.loaded) CosFree(entry.object);
    entry.object = &document->nullObject;
  }
  EngineFree(document->context, document->xrefTable);
  document->xrefTable = nullptr;
  document->xrefCount = 0;
  document->xrefCapacity = 0;
}

void FreeSecurity(EngineDocument* document) {
  SecurityHandler& security = document->security;
  CosFree(security.fileId);
  security.fileId = &document->nullObject;
  CosFree(security.CF);
  security.CF = &document->nullObject;
  EngineFree(document->context, security.cryptFilters);
  security.cryptFilters = nullptr;
  security.cryptFilterCount = 0;
}

// The higher layers first, the last installed first: their lists refer to
// objects of the table.
void ReleaseExtensions(EngineDocument* document) {
  // The loop counts kLayerCount - 1 down to 0; each slot is cleared after its release so nothing
  // calls that release again.
  for (uint32_t layer = kLayerCount; layer-- > 0;) {
    DocumentExtension& extension = document->extensions[layer];
    if (extension.release) extension.release(document);
    extension = DocumentExtension{};
  }
}

// Extensions go before the table because they refer to its objects, and the object pool goes last
// but one since the objects live in it; the key material is zeroed before the record is freed.
void ReleaseRecord(EngineDocument* document) {
  EngineContext* context = document->context;
  ReleaseExtensions(document);
  FreeTable(document);
  FreeSecurity(document);
  SecureZero(&document->security.keys, sizeof document->security.keys);
  EngineFreeSecret(context, document->userPassword);
  EngineFreeSecret(context, document->ownerPassword);
  PageListFree(document);
  ElementVectorFree(document->extGStates);
  ElementVectorFree(document->spareVector);
  MeasureContextFree(context, document->measureDC);
  CosPoolRelease(document);
  EngineFree(context, document);
}

CosObject* LoadRoot(EngineDocument* document, uint32_t number) {
  CosObject* root = CosLoadIndirect(document, number);
  // A Root that does not load as a dictionary is fatal to the open.
  if (root->kind != kCosDict) RaiseError(document->context, err::kCorruptedTrailer);
  return root;
}

CosObject* LoadInfo(EngineDocument* document, uint32_t number) {
  // Unlike Root, a missing or non-dictionary Info is not an error: the document just has none.
  if (number == 0) return &document->nullObject;
  CosObject* info = CosLoadIndirect(document, number);
  return info->kind == kCosDict ? info : &document->nullObject;
}

// An Info dictionary written in the trailer itself becomes an indirect
// object of its own, as writers put it. The trailer is never encrypted, so
// its strings are plain already and stay so until a save encrypts the
// object with its new number.
uint32_t AdoptDirectInfo(EngineDocument* document, CosObject* info) {
  // The copy is guarded until XrefRegister has taken it, then released so it is not freed twice.
  Owned<CosObject> copy{CosCopy(document, info)};
  XrefVoidNewNumberReferences(document, copy.get());
  const uint32_t number = XrefRegister(document, copy.get());
  copy.Release();
  return number;
}

// Reads every cross-reference section from startxref along the Prev chain,
// newest first; an offset read before ends the chain.
CosObject* ReadSections(EngineDocument* document) {
  EngineContext* context = document->context;
  CosObject* trailer = &document->nullObject;
  EngineTry(
      context,
      [&] {
        // Offsets of sections already read are kept as integers in a pointer vector; one seen
        // again ends the chain, so a file whose sections at 1000 and 500 name each other as Prev
        // is read twice, not forever.
        int64_t offset = ParseStartXref(document);
        ScopedPointerVector offsets(context);
        PointerVector& seen = offsets.vector;
        for (uint32_t section = 1; offset >= 0; ++section) {
          for (uint32_t i = 0; i < seen.count; ++i) {
            if (reinterpret_cast<intptr_t>(seen.items[i]) == offset) offset = -1;
          }
          if (offset < 0) break;
          PointerVectorAppend(&seen, reinterpret_cast<void*>(static_cast<intptr_t>(offset)));
          // ParseXrefSection moves offset on to the next section, so this one's offset is kept for
          // the stream check.
          const int64_t sectionOffset = offset;
          int64_t number = -1;
          uint32_t generation = 0;
          ParseXrefSection(document, offset, trailer, number, generation, section);
          // The number must lie inside the table before its entry is looked at.
          if (number > 0 && number < document->xrefCount &&
              IsSectionStream(document->xrefTable[number], sectionOffset, section)) {
            // An old cross-reference stream is never carried over.
            if (document->xrefTable[number].loaded) {
              XrefDeleteEntry(document, static_cast<uint32_t>(number));
            } else {
              // An entry never loaded has no object to delete, so marking it free is enough.
              document->xrefTable[number].state = kXrefFree;
            }
          }
        }
      },
      [&] { CosFree(trailer); });
  // On failure the handler has already freed the trailer.
  return trailer;
}

void Load(EngineDocument* document) {
  EngineContext* context = document->context;
  // Entry 0 must exist before anything is parsed into the table, and the linearization number is
  // needed after the sections are read.
  AllocateFirstEntry(document);
  ParseHeader(document);
  int64_t linearizationNumber = -1;
  uint32_t linearizationGeneration = 0;
  ParseLinearization(document, linearizationNumber, linearizationGeneration);

  document->readingTable = 1;
  CosObject* trailer = ReadSections(document);
  document->readingTable = 0;
  // The trailer is freed whether the body succeeds or raises; info points into it, so it is
  // adopted inside the body.
  EngineFinally(
      context,
      [&] {
        if (trailer->kind != kCosDict) RaiseError(context, err::kCorruptedTrailer);
        CosObject* root = CosDictGetRaw(trailer, WellKnownAtom(context, kNameRoot));
        // A catalog written directly in the trailer, rather than referred to, raises too.
        if (root->kind != kCosReference) RaiseError(context, err::kCorruptedTrailer);
        document->rootNumber = root->reference.number;
        document->rootGeneration = root->reference.generation;
        CosObject* info = CosDictGetRaw(trailer, WellKnownAtom(context, kNameInfo));
        if (info->kind == kCosReference) {
          document->infoNumber = info->reference.number;
          document->infoGeneration = info->reference.generation;
        }
        ParseEncryptDict(document, trailer);
        // The linearization dictionary is dropped from the table, not carried into a later save.
        if (linearizationNumber > 0 && linearizationNumber < document->xrefCount) {
          XrefDeleteEntry(document, static_cast<uint32_t>(linearizationNumber));
        }
        DocTrimXref(document);
        XrefSealSourceNumbers(document);
        // A Root or Info the table does not hold is none: its number is
        // the first a new object takes, the direct Info's first of all.
        if (XrefIsNewNumber(document, document->rootNumber)) document->rootNumber = 0;
        if (XrefIsNewNumber(document, document->infoNumber)) document->infoNumber = 0;
        // The direct Info is adopted after the new-number checks, so the number it just took is
        // not zeroed by them.
        if (info->kind == kCosDict) document->infoNumber = AdoptDirectInfo(document, info);
      },
      [&] { CosFree(trailer); });

  // For an encrypted document root and info stay the null object here.
  if (!document->encrypted) {
    document->root = LoadRoot(document, document->rootNumber);
    document->info = LoadInfo(document, document->infoNumber);
  }
}

}  // namespace

void DocInstallExtension(EngineDocument* document, DocumentLayer layer,
                         const DocumentExtension& extension) {
  // A layer past the last raises; an extension already in the slot is replaced without its release
  // being called.
  if (layer >= kLayerCount) RaiseError(document->context, err::kOutOfBound);
  document->extensions[layer] = extension;
}

EngineDocument* DocNew(EngineContext* context) {
  EngineDocument* document = NewRecord(context);
  EngineTry(
      context,
      [&] {
        AllocateFirstEntry(document);
        // A new document starts at version 1.3.
        document->minorVersion = 3;
        document->pageList = PointerVectorNew(context, 0);
        // The catalog, Pages and Info are made indirect; Pages starts with empty Kids and Count 0.
        CosObject* catalog = CosNewDict(document, 1, 2);
        CosDictPutOrFree(catalog, kNameType,
                         CosNewName(document, 0, WellKnownAtom(context, kNameCatalog)));
        CosObject* pages = CosNewDict(document, 1, 3);
        CosDictPutOrFree(pages, kNameType,
                         CosNewName(document, 0, WellKnownAtom(context, kNamePages)));
        CosDictPutOrFree(pages, kNameKids, CosNewArray(document, 0, 0));
        CosDictPutOrFree(pages, kNameCount, CosNewInteger(document, 0, 0));
        CosObject* info = CosNewDict(document, 1, 1);
        CosDictPutOrFree(info, kNameProducer,
                         CosNewString(document, 0, kEngineProducer, sizeof kEngineProducer - 1));
        // Pages is put with plain CosDictPut, not the OrFree form used for the direct values.
        CosDictPut(catalog, WellKnownAtom(context, kNamePages), pages);
        document->root = catalog;
        document->info = info;
      },
      [&] { ReleaseRecord(document); });
  return document;
}

EngineDocument* DocOpenStream(EngineContext* context, EngineStream* stream) {
  EngineDocument* document = NewRecord(context);
  document->sourceStream = stream;
  EngineTry(
      context, [&] { Load(document); }, [&] { ReleaseRecord(document); });
  return document;
}

EngineDocument* DocOpenFile(EngineContext* context, const char* path) {
  EngineStream* stream = StreamOpenFile(context, path, 0);
  // ReleaseRecord never closes the source, so the stream is closed here when opening fails;
  // ownsSource is set only once the document exists.
  EngineDocument* document = EngineTry(
      context, [&] { return DocOpenStream(context, stream); }, [&] { StreamClose(stream); });
  document->ownsSource = 1;
  return document;
}

EngineDocument* DocOpenDescriptor(EngineContext* context, int descriptor) {
  EngineStream* stream = StreamOpenReadDescriptor(context, descriptor);
  EngineDocument* document = EngineTry(
      context, [&] { return DocOpenStream(context, stream); }, [&] { StreamClose(stream); });
  document->ownsSource = 1;
  return document;
}

EngineDocument* DocOpenMemory(EngineContext* context, const void* buffer, uint32_t length) {
  EngineStream* stream = StreamOpenBuffer(context, buffer, length);
  EngineDocument* document = EngineTry(
      context, [&] { return DocOpenStream(context, stream); }, [&] { StreamClose(stream); });
  document->ownsSource = 1;
  return document;
}

void DocFree(EngineDocument* document) {
  if (!document) return;
  // What is kept beside the record is dropped first, and the source is picked out while the record
  // still exists, since ReleaseRecord frees it.
  DeflateAheadStop(document);
  ContentOriginsFree(document);
  PageAnnotsDropCount(document);
  EngineStream* source = document->ownsSource ? document->sourceStream : nullptr;
  ReleaseRecord(document);
  StreamClose(source);
}

void DocTrimXref(EngineDocument* document) {
  // Entry 0 is never trimmed: a count of 6 whose entries 4 and 5 are free becomes 4, and a count
  // of 1 stays 1.
  while (document->xrefCount > 1 &&
         document->xrefTable[document->xrefCount - 1].state == kXrefFree) {
    --document->xrefCount;
  }
}

}  // namespace tavex
