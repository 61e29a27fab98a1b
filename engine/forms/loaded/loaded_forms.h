// The interactive form of a loaded document: its terminal fields, read by
// index or full name, and filled in place. A filled form drops its XFA and,
// for text and choice fields, gets a redraw script at the next save.
#pragma once

#include <cstdint>

#include "engine/core/base/atoms.h"
#include "engine/core/base/vector.h"
#include "engine/core/document/document.h"
#include "engine/core/objects/cos.h"

namespace tavex {

enum AcroFormFieldType : uint32_t {
  kFieldUnrecognised = 0,
  kFieldPushButton = 1,
  kFieldCheckBox = 2,
  kFieldRadioButton = 3,
  kFieldText = 4,
  kFieldComboBox = 5,
  kFieldListBox = 6,
  kFieldSignature = 7,
};

struct LoadedField {
  char* name8;        // owned 8-bit full name, or null; not NUL-terminated
  uint16_t* name16;   // owned UTF-16 full name (host order, no mark), or null
  uint32_t nameLength;  // bytes or code units
  uint8_t unicode;
  uint32_t fieldFlags;    // Ff, inherited
  Atom fieldTypeAtom;     // FT, inherited; kNoAtom when none
  CosObject* value;       // owned copy of the node's own V, or the Null object
  CosObject* defaultValue;  // owned copy of the node's own DV, or the Null object
  CosObject* dictionary;  // the terminal field dictionary (the document's)
  uint32_t type;          // AcroFormFieldType
};

// The document's loaded fields, in field-tree order.
struct LoadedFieldList {
  PointerVector* fields;
};

AcroFormFieldType AcroFormClassifyField(EngineContext* context, Atom fieldType, uint32_t flags);

void AcroFormLoadFields(EngineDocument* document);
void AcroFormFreeFields(EngineDocument* document);
void AcroFormReloadFields(EngineDocument* document);

uint32_t AcroFormGetFieldCount(EngineDocument* document);
const void* AcroFormGetFieldName(EngineDocument* document, uint32_t index, uint8_t& unicode,
                                 uint32_t& length);
uint32_t AcroFormGetFieldType(EngineDocument* document, uint32_t index);
uint32_t AcroFormGetFieldFlags(EngineDocument* document, uint32_t index);
const char* AcroFormGetFieldValue(EngineDocument* document, uint32_t index, uint32_t& length);
uint32_t AcroFormGetOptionCount(EngineDocument* document, uint32_t index);
const char* AcroFormGetOption(EngineDocument* document, uint32_t index, uint32_t option,
                              uint32_t& length);
// Index of the first field with the name (then: with the mapping name TM),
// or 0xFFFFFFFF.
uint32_t AcroFormFindField(EngineDocument* document, const char* name, uint8_t allowUnicode);
void AcroFormSetFieldValue(EngineDocument* document, uint32_t index, const char* value);

// The loaded field at an index, building the list first; raises 7 past the
// end.
LoadedField* AcroFormGetField(EngineDocument* document, uint32_t index);

}  // namespace tavex
