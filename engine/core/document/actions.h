// Destinations and action dictionaries for links, outlines and forms. An
// action handle is its indirect action dictionary; a destination is an
// array, or a string that names one.
#pragma once

#include <cstdint>

#include "engine/core/document/document.h"
#include "engine/core/objects/cos.h"

namespace tavex {

enum DestinationKind : uint32_t {
  kDestXyz = 0,    // left, top, zoom
  kDestFit = 1,
  kDestFitH = 2,   // top
  kDestFitV = 3,   // left
  kDestFitR = 4,   // left, bottom, right, top
  kDestFitB = 5,   // also every kind above 7
  kDestFitBH = 6,  // top
  kDestFitBV = 7,  // left
};

struct DestinationSpec {
  uint32_t kind;
  // 0-based page of this document, or the page number of another file's
  // destination, written unchanged.
  uint32_t page;
  double values[4];
};

// Thread and bead arguments of a Thread action: mode 0 names them by
// object, 1 by 0-based index, 2 (threads only) by title.
enum ThreadTargetMode : uint32_t {
  kThreadByObject = 0,
  kThreadByIndex = 1,
  kThreadByTitle = 2,
};

// Without remote, the page must be below the page count (else 7).
CosObject* DestNew(EngineDocument* document, uint8_t remote, uint8_t indirect,
                   DestinationSpec spec);
CosObject* DestNewByRef(EngineDocument* document, const DestinationSpec* spec, uint8_t remote,
                        uint8_t indirect);
// A string naming a destination.
CosObject* DestNewByName(EngineDocument* document, const void* name, uint32_t length,
                         uint8_t indirect);
// Registers a named destination of this document in the catalog's Dests
// name tree, replacing one of the same name.
void DestNewNamed(EngineDocument* document, const void* name, uint32_t length,
                  DestinationSpec spec);
void DestNewNamedByRef(EngineDocument* document, const void* name, uint32_t length,
                       const DestinationSpec* spec);

CosObject* ActionNewGoTo(EngineDocument* document, CosObject* destination);
CosObject* ActionNewGoToRemote(EngineDocument* document, const void* file, uint32_t length,
                               CosObject* destination, uint8_t newWindow);
// The texts are NUL-terminated; directory, operation and parameters may be
// null.
CosObject* ActionNewLaunch(EngineDocument* document, const char* file, const char* directory,
                           const char* operation, const char* parameters, uint8_t newWindow);
// The file may be null; naming the thread or the bead by object in another
// file raises 0x4000a. Another mode writes nothing for its key.
CosObject* ActionNewThread(EngineDocument* document, const void* file, uint32_t fileLength,
                           uint32_t threadMode, CosObject* threadObject, uint32_t threadIndex,
                           const void* threadTitle, uint32_t threadTitleLength, uint32_t beadMode,
                           CosObject* beadObject, uint32_t beadIndex);
// The address as typed; bytes outside ASCII are written percent-encoded (so
// UTF-8 text becomes its UTF-8 percent-encoding), ASCII bytes unchanged.
CosObject* ActionNewURI(EngineDocument* document, const void* uri, uint32_t length,
                        uint8_t isMap);
CosObject* ActionNewHide(EngineDocument* document, uint8_t hide);
// Index 0 NextPage, 1 PrevPage, 2 FirstPage, 3 LastPage; another writes no N.
CosObject* ActionNewNamed(EngineDocument* document, uint32_t index);
CosObject* ActionNewSubmitForm(EngineDocument* document, const void* url, uint32_t length,
                               uint32_t flags);
CosObject* ActionNewResetForm(EngineDocument* document, uint8_t exclude);
CosObject* ActionNewImportData(EngineDocument* document, const void* file, uint32_t length);
CosObject* ActionNewJavaScript(EngineDocument* document, const void* script, uint32_t length);
CosObject* ActionNewJavaScriptStream(EngineDocument* document, CosObject* script);

// Targets of Hide (T), SubmitForm and ResetForm (Fields) actions; an action
// of another kind raises 0x40009.
void ActionHideAddAnnot(CosObject* action, CosObject* annotation);
void ActionHideAddField(CosObject* action, const void* name, uint32_t length);
void ActionSubmitAddAnnot(CosObject* action, CosObject* field);
void ActionSubmitAddField(CosObject* action, const void* name, uint32_t length);
void ActionResetAddAnnot(CosObject* action, CosObject* field);
void ActionResetAddField(CosObject* action, const void* name, uint32_t length);
// Chains next after action (and after what action already chains).
void ActionAppendNext(CosObject* action, CosObject* next);

}  // namespace tavex
