// The interactive form of a loaded document: its terminal fields, read by
// index or full name, and filled in place. A filled form drops its XFA and,
// for text and choice fields, gets a redraw script at the next save.
//
// Text crosses this interface as WinAnsi (Windows-1252) bytes: the names
// given and handed out (a field whose top-level name is UTF-16 hands out
// UTF-16 and is found by its WinAnsi name only with allowUnicode set), the
// values set and read, and the options. The file holds text strings; they
// are converted both ways, so a value set here reads the same in any
// reader. A character Windows-1252 lacks reads as '?' in values and
// options, and as 0 in 8-bit names.
//
// A field whose kids are widgets without names of their own (one field
// shown in several places) is one terminal field: its value is the field's
// V, and setting it changes every widget.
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

// WinAnsi text handed out for a text string of the file.
struct LoadedText {
  char* text;  // owned, NUL-terminated; null until asked for
  uint32_t length;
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
  // The texts handed out for the value and for the options (one slot per
  // Opt entry), made when first asked for and dropped when the value
  // changes.
  LoadedText valueText;
  LoadedText* optionTexts;
  uint32_t optionTextCount;
};

// Frees the texts handed out for the field's value and options.
void AcroFormDropFieldTexts(EngineContext* context, LoadedField* field);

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
// Check box and radio button: the state name; text and choice fields: the
// value (else the default value) as WinAnsi text; null for other kinds.
const char* AcroFormGetFieldValue(EngineDocument* document, uint32_t index, uint32_t& length);
uint32_t AcroFormGetOptionCount(EngineDocument* document, uint32_t index);
const char* AcroFormGetOption(EngineDocument* document, uint32_t index, uint32_t option,
                              uint32_t& length);
// Index of the first field with the name (then: with the mapping name TM),
// or 0xFFFFFFFF.
uint32_t AcroFormFindField(EngineDocument* document, const char* name, uint8_t allowUnicode);
// Text and choice fields take WinAnsi text and lose their appearances (the
// AcroForm asks readers to draw them: NeedAppearances); check boxes and
// radio buttons take a state name ("Off" for none).
void AcroFormSetFieldValue(EngineDocument* document, uint32_t index, const char* value);

// The loaded field at an index, building the list first; raises 7 past the
// end.
LoadedField* AcroFormGetField(EngineDocument* document, uint32_t index);

}  // namespace tavex
