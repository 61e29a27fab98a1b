// Reading and setting the values and options of loaded fields.
#include <cstring>

#include "engine/core/base/well_known_names.h"
#include "engine/core/base/writers.h"
#include "engine/core/objects/cos_put.h"
#include "engine/forms/loaded/loaded_forms.h"

namespace tavex {
namespace {

Atom Key(EngineDocument* document, WellKnownName name) {
  return WellKnownAtom(document->context, name);
}

CosObject* Entry(EngineDocument* document, CosObject* dict, WellKnownName name) {
  return CosDictGet(dict, Key(document, name));
}

// The text of a name object (NUL-terminated), or null.
const char* NameText(EngineDocument* document, CosObject* object, uint32_t& length) {
  if (CosGetKind(object) != kCosName) return nullptr;
  const char* text = AtomToString(document->context, CosGetName(object));
  length = static_cast<uint32_t>(std::strlen(text));
  return text;
}

const char* StringText(CosObject* object, uint32_t& length) {
  if (CosGetKind(object) != kCosString) return nullptr;
  return reinterpret_cast<const char*>(CosGetString(object, length));
}

bool IsOnState(EngineDocument* document, CosObject* as) {
  return CosGetKind(as) == kCosName && CosGetName(as) != Key(document, kNameOff);
}

const char* Off(uint32_t& length) {
  length = 3;
  return "Off";
}

// The first key of the widget's AP N dictionary other than Off.
Atom FirstOnState(EngineDocument* document, CosObject* widget) {
  CosObject* ap = Entry(document, widget, kNameAP);
  if (CosGetKind(ap) != kCosDict) return kNoAtom;
  CosObject* normal = Entry(document, ap, kNameN);
  if (CosGetKind(normal) != kCosDict) return kNoAtom;
  for (uint32_t i = 0; i < CosDictCount(normal); ++i) {
    Atom key;
    CosObject* value;
    CosDictGetEntry(normal, i, key, value);
    if (key != Key(document, kNameOff)) return key;
  }
  return kNoAtom;
}

bool HasAppearanceState(EngineDocument* document, CosObject* widget, Atom state) {
  CosObject* ap = Entry(document, widget, kNameAP);
  if (CosGetKind(ap) != kCosDict) return false;
  CosObject* normal = Entry(document, ap, kNameN);
  return CosGetKind(normal) == kCosDict && CosDictGetRaw(normal, state) != CosGetNull(document);
}

void PutName(EngineDocument* document, CosObject* dict, WellKnownName key, Atom value) {
  CosDictPutOrFree(dict, key, CosNewName(document, 0, value));
}

void ReplaceValue(LoadedField* field, CosObject* value) {
  CosFree(field->value);
  field->value = value;
}

bool OptionMatches(CosObject* entry, const char* value, uint32_t length) {
  if (CosGetKind(entry) == kCosArray && CosArrayCount(entry) > 0) entry = CosArrayGet(entry, 0);
  uint32_t entryLength = 0;
  const char* text = StringText(entry, entryLength);
  return text && entryLength == length && std::memcmp(text, value, length) == 0;
}

void SetChoiceOrText(EngineDocument* document, LoadedField* field, const char* value) {
  CosObject* dict = field->dictionary;
  const auto length = static_cast<uint32_t>(std::strlen(value));
  CosDictRemove(dict, Key(document, kNameAP));
  CosDictPutOrFree(dict, kNameV, CosNewString(document, 0, value, length));
  ReplaceValue(field, CosNewString(document, 0, value, length));
  document->dropXfa = 1;
  document->addRedrawScript = 1;
  if (field->type != kFieldListBox) return;
  CosObject* options = Entry(document, dict, kNameOpt);
  if (CosGetKind(options) != kCosArray) {
    CosObject* fresh = CosNewArray(document, 0, 1);
    CosDictPutOrFree(dict, kNameOpt, fresh);
    CosArrayAppendOrFree(fresh, CosNewString(document, 0, value, length));
    return;
  }
  const uint32_t count = CosArrayCount(options);
  uint32_t chosen = count;
  for (uint32_t i = 0; i < count && chosen == count; ++i) {
    if (OptionMatches(CosArrayGet(options, i), value, length)) chosen = i;
  }
  if (chosen == count) {
    CosArrayAppendOrFree(options, CosNewString(document, 0, value, length));
    CosDictPutOrFree(dict, kNameTI, CosNewInteger(document, 0, static_cast<int32_t>(chosen)));
  }
  CosObject* selection = CosNewArray(document, 0, 1);
  CosDictPutOrFree(dict, kNameI, selection);
  CosArrayAppendOrFree(selection, CosNewInteger(document, 0, static_cast<int32_t>(chosen)));
}

void SetCheckBox(EngineDocument* document, LoadedField* field, const char* value) {
  CosObject* dict = field->dictionary;
  const Atom off = Key(document, kNameOff);
  Atom state = off;
  if (std::strcmp(value, "Off") != 0) {
    if (IsOnState(document, Entry(document, dict, kNameAS))) return;
    state = FirstOnState(document, dict);
    if (state == kNoAtom) RaiseError(document->context, err::kCannotChangeAcroFormValue);
  }
  PutName(document, dict, kNameV, state);
  PutName(document, dict, kNameAS, state);
  document->dropXfa = 1;
  ReplaceValue(field, CosNewName(document, 0, state));
}

void SetRadioButton(EngineDocument* document, LoadedField* field, const char* value) {
  CosObject* dict = field->dictionary;
  const Atom off = Key(document, kNameOff);
  const Atom state = AtomFromString(document->context, value);
  CosObject* kids = Entry(document, dict, kNameKids);
  const bool hasKids = CosGetKind(kids) == kCosArray;
  CosObject* chosen = nullptr;
  if (state != off) {
    if (hasKids) {
      for (uint32_t i = 0; i < CosArrayCount(kids) && !chosen; ++i) {
        CosObject* kid = CosArrayGet(kids, i);
        if (CosGetKind(kid) != kCosDict) continue;
        CosObject* as = Entry(document, kid, kNameAS);
        if ((CosGetKind(as) == kCosName && CosGetName(as) == state) ||
            HasAppearanceState(document, kid, state)) {
          chosen = kid;
        }
      }
    } else {
      CosObject* as = Entry(document, dict, kNameAS);
      if ((CosGetKind(as) == kCosName && CosGetName(as) == state) ||
          HasAppearanceState(document, dict, state)) {
        chosen = dict;
      }
    }
    if (!chosen) RaiseError(document->context, err::kCannotChangeAcroFormValue);
  }
  if (hasKids) {
    for (uint32_t i = 0; i < CosArrayCount(kids); ++i) {
      CosObject* kid = CosArrayGet(kids, i);
      if (CosGetKind(kid) != kCosDict) continue;
      PutName(document, kid, kNameAS, kid == chosen ? state : off);
      CosDictRemove(kid, Key(document, kNameV));
    }
  } else {
    PutName(document, dict, kNameAS, state);
  }
  PutName(document, dict, kNameV, state);
  ReplaceValue(field, CosNewName(document, 0, state));
  document->dropXfa = 1;
}

// The unit maps to the query byte through the WinAnsi code page.
bool UnitsMatch(const uint16_t* units, uint32_t count, const char* query) {
  for (uint32_t i = 0; i < count; ++i) {
    if (UnicodeToWinAnsi(units[i]) != static_cast<uint8_t>(query[i])) return false;
  }
  return true;
}

}  // namespace

const void* AcroFormGetFieldName(EngineDocument* document, uint32_t index, uint8_t& unicode,
                                 uint32_t& length) {
  LoadedField* field = AcroFormGetField(document, index);
  unicode = field->unicode;
  length = field->nameLength;
  return field->unicode ? static_cast<const void*>(field->name16) : field->name8;
}

uint32_t AcroFormGetFieldType(EngineDocument* document, uint32_t index) {
  return AcroFormGetField(document, index)->type;
}

uint32_t AcroFormGetFieldFlags(EngineDocument* document, uint32_t index) {
  return AcroFormGetField(document, index)->fieldFlags;
}

const char* AcroFormGetFieldValue(EngineDocument* document, uint32_t index, uint32_t& length) {
  LoadedField* field = AcroFormGetField(document, index);
  CosObject* dict = field->dictionary;
  length = 0;
  switch (field->type) {
    case kFieldCheckBox: {
      const char* text = NameText(document, Entry(document, dict, kNameAS), length);
      return text ? text : Off(length);
    }
    case kFieldRadioButton: {
      if (const char* text = NameText(document, field->value, length)) return text;
      CosObject* kids = Entry(document, dict, kNameKids);
      if (CosGetKind(kids) == kCosArray) {
        for (uint32_t i = 0; i < CosArrayCount(kids); ++i) {
          CosObject* kid = CosArrayGet(kids, i);
          if (CosGetKind(kid) != kCosDict) continue;
          CosObject* as = Entry(document, kid, kNameAS);
          if (IsOnState(document, as)) return NameText(document, as, length);
        }
        return Off(length);
      }
      const char* text = NameText(document, Entry(document, dict, kNameAS), length);
      return text ? text : Off(length);
    }
    case kFieldText:
    case kFieldComboBox:
    case kFieldListBox:
      if (CosGetKind(field->value) != kCosNull) return StringText(field->value, length);
      return StringText(field->defaultValue, length);
    default:
      return nullptr;
  }
}

uint32_t AcroFormGetOptionCount(EngineDocument* document, uint32_t index) {
  LoadedField* field = AcroFormGetField(document, index);
  if (field->type == kFieldRadioButton) {
    CosObject* kids = Entry(document, field->dictionary, kNameKids);
    return CosGetKind(kids) == kCosArray ? CosArrayCount(kids) : 1;
  }
  if (field->type == kFieldComboBox || field->type == kFieldListBox) {
    CosObject* options = Entry(document, field->dictionary, kNameOpt);
    return CosGetKind(options) == kCosArray ? CosArrayCount(options) : 0;
  }
  return 0;
}

const char* AcroFormGetOption(EngineDocument* document, uint32_t index, uint32_t option,
                              uint32_t& length) {
  LoadedField* field = AcroFormGetField(document, index);
  length = 0;
  if (field->type == kFieldComboBox || field->type == kFieldListBox) {
    CosObject* options = Entry(document, field->dictionary, kNameOpt);
    if (CosGetKind(options) != kCosArray) RaiseError(document->context, err::kOutOfBound);
    CosObject* entry = option < CosArrayCount(options) ? CosArrayGet(options, option) : CosGetNull(document);
    if (CosGetKind(entry) == kCosArray && CosArrayCount(entry) >= 2) entry = CosArrayGet(entry, 0);
    if (CosGetKind(entry) != kCosString) RaiseError(document->context, err::kInvalidObject);
    return StringText(entry, length);
  }
  if (field->type != kFieldRadioButton) return nullptr;
  CosObject* kids = Entry(document, field->dictionary, kNameKids);
  CosObject* widget = nullptr;
  if (CosGetKind(kids) == kCosArray) {
    if (option >= CosArrayCount(kids)) return nullptr;
    widget = CosArrayGet(kids, option);
  } else {
    if (option != 0) return nullptr;
    widget = field->dictionary;
  }
  if (CosGetKind(widget) != kCosDict) return nullptr;
  CosObject* as = Entry(document, widget, kNameAS);
  if (IsOnState(document, as)) return NameText(document, as, length);
  const Atom state = FirstOnState(document, widget);
  if (state == kNoAtom) return nullptr;
  const char* text = AtomToString(document->context, state);
  length = static_cast<uint32_t>(std::strlen(text));
  return text;
}

uint32_t AcroFormFindField(EngineDocument* document, const char* name, uint8_t allowUnicode) {
  const uint32_t count = AcroFormGetFieldCount(document);
  const auto length = static_cast<uint32_t>(std::strlen(name));
  for (uint32_t i = 0; i < count; ++i) {
    LoadedField* field = AcroFormGetField(document, i);
    if (field->nameLength != length) continue;
    if (!field->unicode && std::memcmp(field->name8, name, length) == 0) return i;
    if (field->unicode && allowUnicode && UnitsMatch(field->name16, length, name)) return i;
  }
  for (uint32_t i = 0; i < count; ++i) {
    LoadedField* field = AcroFormGetField(document, i);
    uint32_t tmLength = 0;
    const char* tm = StringText(Entry(document, field->dictionary, kNameTM), tmLength);
    if (!tm) continue;
    const auto* bytes = reinterpret_cast<const uint8_t*>(tm);
    if (tmLength >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
      if (!allowUnicode || tmLength / 2 - 1 != length) continue;
      bool same = true;
      for (uint32_t u = 0; u < length && same; ++u) {
        const auto unit = static_cast<uint16_t>(bytes[2 + 2 * u] << 8 | bytes[3 + 2 * u]);
        same = UnicodeToWinAnsi(unit) == static_cast<uint8_t>(name[u]);
      }
      if (same) return i;
    } else if (tmLength == length && std::memcmp(tm, name, length) == 0) {
      return i;
    }
  }
  return 0xFFFFFFFFu;
}

void AcroFormSetFieldValue(EngineDocument* document, uint32_t index, const char* value) {
  LoadedField* field = AcroFormGetField(document, index);
  switch (field->type) {
    case kFieldText:
    case kFieldComboBox:
    case kFieldListBox:
      SetChoiceOrText(document, field, value);
      return;
    case kFieldCheckBox:
      SetCheckBox(document, field, value);
      return;
    case kFieldRadioButton:
      SetRadioButton(document, field, value);
      return;
    default:
      RaiseError(document->context, err::kCannotPerformAcroFormOperation);
  }
}

}  // namespace tavex
