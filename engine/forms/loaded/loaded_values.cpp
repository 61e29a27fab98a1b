// Reading and setting the values and options of loaded fields.
#include <cstring>

#include "engine/core/base/text_string.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/base/writers.h"
#include "engine/core/objects/cos_put.h"
#include "engine/core/objects/cos_text.h"
#include "engine/forms/loaded/loaded_forms.h"

namespace tavex {
namespace {

// Resolves a well-known name to an atom of this document's context on each call.
Atom Key(EngineDocument* document, WellKnownName name) {
  return WellKnownAtom(document->context, name);
}

// Callers test the kind of the result rather than comparing with null, so a missing entry fails
// each kind test.
CosObject* Entry(EngineDocument* document, CosObject* dict, WellKnownName name) {
  return CosDictGet(dict, Key(document, name));
}

// The text of a name object (NUL-terminated), or null.
const char* NameText(EngineDocument* document, CosObject* object, uint32_t& length) {
  // Any non-name object, a string included, gives null and leaves length as the caller set it.
  if (CosGetKind(object) != kCosName) return nullptr;
  const char* text = AtomToString(document->context, CosGetName(object));
  length = static_cast<uint32_t>(std::strlen(text));
  return text;
}

const uint8_t* StringBytes(CosObject* object, uint32_t& length) {
  if (CosGetKind(object) != kCosString) return nullptr;
  return CosGetString(object, length);
}

// The WinAnsi text of a string object, made once into slot: handed-out
// texts stay valid until the field's value changes.
const char* WinAnsiText(EngineContext* context, CosObject* string, LoadedText& slot,
                        uint32_t& length) {
  uint32_t byteLength = 0;
  const uint8_t* bytes = StringBytes(string, byteLength);
  // A value that is not a string (a name, an array or the Null object) reads as null.
  if (!bytes) return nullptr;
  // The text is converted only while the slot is empty, so repeated reads return the same pointer.
  // AcroFormDropFieldTexts clears the slot, and the next read converts again.
  if (!slot.text) slot.text = TextStringToWinAnsi(context, bytes, byteLength, slot.length);
  length = slot.length;
  return slot.text;
}

// True for any name other than Off; a missing AS or an object that is not a name counts as off.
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
  // Keys are taken in the dictionary's entry order, so when there are several on states the first
  // stored wins. A dictionary holding only Off yields kNoAtom.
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
  // True only when N is a dictionary with an entry for the state; AS is not consulted.
  return CosGetKind(normal) == kCosDict && CosDictGetRaw(normal, state) != CosGetNull(document);
}

void PutName(EngineDocument* document, CosObject* dict, WellKnownName key, Atom value) {
  CosDictPutOrFree(dict, key, CosNewName(document, 0, value));
}

void ReplaceValue(EngineDocument* document, LoadedField* field, CosObject* value) {
  // The texts are dropped before the old value is freed, so pointers handed out for the old value
  // go stale here. The new value is owned by the field from this point.
  AcroFormDropFieldTexts(document->context, field);
  CosFree(field->value);
  field->value = value;
}

// The widgets that show the field: its kids when it has a Kids array (the
// list holds a field with kids only when they are widgets), else the field
// itself.
template <class Visit>
void ForEachWidget(EngineDocument* document, CosObject* field, Visit&& visit) {
  CosObject* kids = Entry(document, field, kNameKids);
  // A missing Kids entry, or one that is not an array, makes the field its own single widget.
  if (CosGetKind(kids) != kCosArray) {
    visit(field);
    return;
  }
  for (uint32_t i = 0; i < CosArrayCount(kids); ++i) {
    CosObject* kid = CosArrayGet(kids, i);
    // Kids that are not dictionaries are skipped.
    if (CosGetKind(kid) == kCosDict) visit(kid);
  }
}

// An option stands for its export value, the first item of a pair.
bool OptionMatches(CosObject* entry, const char* value, uint32_t length) {
  // A bare string is compared directly, and from a non-empty array only the first item counts. An
  // empty array or any non-string never matches.
  if (CosGetKind(entry) == kCosArray && CosArrayCount(entry) > 0) entry = CosArrayGet(entry, 0);
  uint32_t entryLength = 0;
  const uint8_t* bytes = StringBytes(entry, entryLength);
  return bytes && TextStringEqualsWinAnsi(bytes, entryLength, value, length);
}

// Removing appearances leaves the drawing to the reader: the AcroForm says
// so, for readers that do not run the redraw script.
void AskForAppearances(EngineDocument* document) {
  CosObject* acroForm = Entry(document, DocGetRoot(document), kNameAcroForm);
  // Does nothing when the root has no AcroForm dictionary; otherwise it sets NeedAppearances true,
  // replacing any earlier value.
  if (CosGetKind(acroForm) != kCosDict) return;
  const Atom key = AtomFromString(document->context, "NeedAppearances");
  CosDictPutOrFree(acroForm, key, CosNewBoolean(document, 0, 1));
}

// I, the selected option's index, agrees with V; a list box holds its
// value among the options (appended when new, TI showing it).
void SelectOption(EngineDocument* document, LoadedField* field, const char* value,
                  uint32_t length) {
  CosObject* dict = field->dictionary;
  CosObject* options = Entry(document, dict, kNameOpt);
  const bool listBox = field->type == kFieldListBox;
  if (CosGetKind(options) != kCosArray) {
    CosDictRemove(dict, Key(document, kNameI));
    if (!listBox) return;
    CosObject* fresh = CosNewArray(document, 0, 1);
    CosDictPutOrFree(dict, kNameOpt, fresh);
    CosArrayAppendOrFree(fresh, CosNewTextString(document, 0, value, length));
    return;
  }
  const uint32_t count = CosArrayCount(options);
  // chosen starts at count as the not-found mark, and the loop stops at the first match, so
  // duplicate options resolve to the lowest index. With Opt [(A) (B) (B)] and value B, chosen is
  // 1.
  uint32_t chosen = count;
  for (uint32_t i = 0; i < count && chosen == count; ++i) {
    if (OptionMatches(CosArrayGet(options, i), value, length)) chosen = i;
  }
  // With no match, a combo box only drops I. A list box appends the value, and chosen, still the
  // old count, is then exactly the new entry's index: with 3 options the new one is index 3,
  // written to TI and I.
  if (chosen == count) {
    if (!listBox) {
      CosDictRemove(dict, Key(document, kNameI));
      return;
    }
    CosArrayAppendOrFree(options, CosNewTextString(document, 0, value, length));
    CosDictPutOrFree(dict, kNameTI, CosNewInteger(document, 0, static_cast<int32_t>(chosen)));
  }
  CosObject* selection = CosNewArray(document, 0, 1);
  CosDictPutOrFree(dict, kNameI, selection);
  CosArrayAppendOrFree(selection, CosNewInteger(document, 0, static_cast<int32_t>(chosen)));
}

void SetChoiceOrText(EngineDocument* document, LoadedField* field, const char* value) {
  CosObject* dict = field->dictionary;
  const auto length = static_cast<uint32_t>(std::strlen(value));
  // Every widget loses its old look, and a value of its own that a reader
  // could take for the field's.
  CosDictRemove(dict, Key(document, kNameAP));
  ForEachWidget(document, dict, [&](CosObject* widget) {
    CosDictRemove(widget, Key(document, kNameAP));
    // The field's own V is kept here because it is overwritten just below.
    if (widget != dict) CosDictRemove(widget, Key(document, kNameV));
  });
  AskForAppearances(document);
  // Two separate objects are made: one goes into the file and the other is the field's owned copy,
  // so freeing the copy never touches the document's dictionary.
  CosDictPutOrFree(dict, kNameV, CosNewTextString(document, 0, value, length));
  ReplaceValue(document, field, CosNewTextString(document, 0, value, length));
  document->dropXfa = 1;
  document->addRedrawScript = 1;
  if (field->type != kFieldText) SelectOption(document, field, value, length);
}

// The state a check box takes: Off, the value when a widget has it as a
// state, else the first widget's on state; kNoAtom when the box is on
// already and the value names no state of it.
Atom CheckBoxState(EngineDocument* document, CosObject* dict, const char* value) {
  // The test is an exact strcmp, so only "Off" turns the box off; "off" is treated as a state
  // name.
  if (std::strcmp(value, "Off") == 0) return Key(document, kNameOff);
  const Atom named = AtomFromString(document->context, value);
  Atom state = kNoAtom;
  bool on = false;
  // One pass answers two questions: whether any widget has the named state, and whether any widget
  // is on now.
  ForEachWidget(document, dict, [&](CosObject* widget) {
    if (HasAppearanceState(document, widget, named)) state = named;
    on = on || IsOnState(document, Entry(document, widget, kNameAS));
  });
  if (state != kNoAtom) return state;
  // A box that is already on keeps its state when the value names nothing it can show. For
  // example, a box showing Yes that is given "Maybe" stays Yes, and kNoAtom tells the caller to
  // write nothing.
  if (on) return kNoAtom;
  // An off box given an unknown name switches on with the first non-Off appearance key of the
  // first widget that has one. If no widget has such a key, it raises.
  ForEachWidget(document, dict, [&](CosObject* widget) {
    if (state == kNoAtom) state = FirstOnState(document, widget);
  });
  if (state == kNoAtom) RaiseError(document->context, err::kCannotChangeAcroFormValue);
  return state;
}

void SetCheckBox(EngineDocument* document, LoadedField* field, const char* value) {
  CosObject* dict = field->dictionary;
  const Atom off = Key(document, kNameOff);
  const Atom state = CheckBoxState(document, dict, value);
  // Nothing is written on kNoAtom, so the field's handed-out texts stay valid.
  if (state == kNoAtom) return;
  // A box without kids is its own widget and always takes the state in AS, whether or not it has
  // an appearance for it.
  const bool hasKids = CosGetKind(Entry(document, dict, kNameKids)) == kCosArray;
  ForEachWidget(document, dict, [&](CosObject* widget) {
    // Every widget of one box shows the state it has; one without it is off.
    const bool shows = state == off || !hasKids || HasAppearanceState(document, widget, state);
    PutName(document, widget, kNameAS, shows ? state : off);
    if (widget != dict) CosDictRemove(widget, Key(document, kNameV));
  });
  // V is written on the field dictionary even for a box without kids, where it sits in the same
  // dictionary as AS.
  PutName(document, dict, kNameV, state);
  document->dropXfa = 1;
  ReplaceValue(document, field, CosNewName(document, 0, state));
}

void SetRadioButton(EngineDocument* document, LoadedField* field, const char* value) {
  CosObject* dict = field->dictionary;
  const Atom off = Key(document, kNameOff);
  // The value is taken as written; unlike a check box, there is no fallback to a first on state.
  const Atom state = AtomFromString(document->context, value);
  CosObject* kids = Entry(document, dict, kNameKids);
  const bool hasKids = CosGetKind(kids) == kCosArray;
  CosObject* chosen = nullptr;
  // A value other than Off must be found on some widget, either already in AS or as an appearance
  // key. The first match wins, and a miss raises before anything is written.
  if (state != off) {
    ForEachWidget(document, dict, [&](CosObject* widget) {
      CosObject* as = Entry(document, widget, kNameAS);
      if (!chosen && ((CosGetKind(as) == kCosName && CosGetName(as) == state) ||
                      HasAppearanceState(document, widget, state))) {
        chosen = widget;
      }
    });
    if (!chosen) RaiseError(document->context, err::kCannotChangeAcroFormValue);
  }
  // Only the chosen kid is turned on; every other kid is set to Off. With Off as the value, chosen
  // stays null and all kids go off. Removing the kids' V entries leaves the parent's V as the only
  // value of the group.
  if (hasKids) {
    ForEachWidget(document, dict, [&](CosObject* kid) {
      PutName(document, kid, kNameAS, kid == chosen ? state : off);
      CosDictRemove(kid, Key(document, kNameV));
    });
  } else {
    // A button without kids takes the value in AS directly. Any value other than Off got here only
    // because its AS or its appearances already held it.
    PutName(document, dict, kNameAS, state);
  }
  PutName(document, dict, kNameV, state);
  ReplaceValue(document, field, CosNewName(document, 0, state));
  document->dropXfa = 1;
}

// The unit maps to the query byte through the WinAnsi code page.
bool UnitsMatch(const uint16_t* units, uint32_t count, const char* query) {
  // The caller has already matched count to strlen(query), so query is read in bounds and each
  // code unit pairs with one query byte.
  for (uint32_t i = 0; i < count; ++i) {
    if (UnicodeToWinAnsi(units[i]) != static_cast<uint8_t>(query[i])) return false;
  }
  return true;
}

// The state shown by the first widget that is on, or Off.
const char* FirstShownState(EngineDocument* document, CosObject* dict, uint32_t& length) {
  const char* text = nullptr;
  ForEachWidget(document, dict, [&](CosObject* widget) {
    CosObject* as = Entry(document, widget, kNameAS);
    // The !text check keeps the first widget that is on; later ones are ignored.
    if (!text && IsOnState(document, as)) text = NameText(document, as, length);
  });
  return text ? text : Off(length);
}

// The option's slot of handed-out texts, the slots made for the present
// Opt count.
LoadedText& OptionSlot(EngineContext* context, LoadedField* field, uint32_t option,
                       uint32_t count) {
  // The slot array is rebuilt whenever the Opt length differs from the one it was made for. This
  // frees every earlier option text and leaves count empty slots.
  if (field->optionTextCount != count) {
    for (uint32_t i = 0; i < field->optionTextCount; ++i) {
      EngineFree(context, field->optionTexts[i].text);
    }
    EngineFree(context, field->optionTexts);
    field->optionTexts = nullptr;
    field->optionTextCount = 0;
    auto* slots = static_cast<LoadedText*>(EngineAlloc(context, sizeof(LoadedText) * count));
    std::memset(slots, 0, sizeof(LoadedText) * count);
    field->optionTexts = slots;
    field->optionTextCount = count;
  }
  return field->optionTexts[option];
}

}  // namespace

void AcroFormDropFieldTexts(EngineContext* context, LoadedField* field) {
  EngineFree(context, field->valueText.text);
  // The pointers are reset to null and the counts to zero, so the next read of the value or an
  // option converts afresh.
  field->valueText = LoadedText{nullptr, 0};
  for (uint32_t i = 0; i < field->optionTextCount; ++i) {
    EngineFree(context, field->optionTexts[i].text);
  }
  EngineFree(context, field->optionTexts);
  field->optionTexts = nullptr;
  field->optionTextCount = 0;
}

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
    case kFieldCheckBox:
    case kFieldRadioButton: {
      const bool hasKids = CosGetKind(Entry(document, dict, kNameKids)) == kCosArray;
      // A single check box shows its state in AS; the field's V holds the
      // state of a group, or of a box shown by several widgets.
      if (hasKids || field->type == kFieldRadioButton) {
        // If V is not a name, for example when it is absent, the value falls back to the first
        // widget that shows an on state.
        if (const char* text = NameText(document, field->value, length)) return text;
      }
      return FirstShownState(document, dict, length);
    }
    case kFieldText:
    case kFieldComboBox:
    case kFieldListBox: {
      // A field without a V of its own reads its own DV.
      CosObject* value =
          CosGetKind(field->value) != kCosNull ? field->value : field->defaultValue;
      // A V or DV that is not a string, such as an array, reads as null with length 0.
      return WinAnsiText(document->context, value, field->valueText, length);
    }
    default:
      return nullptr;
  }
}

uint32_t AcroFormGetOptionCount(EngineDocument* document, uint32_t index) {
  LoadedField* field = AcroFormGetField(document, index);
  if (field->type == kFieldRadioButton) {
    CosObject* kids = Entry(document, field->dictionary, kNameKids);
    // A radio group counts one option per kid, including kids that are not dictionaries, which
    // AcroFormGetOption reports as null. A button without kids has one option.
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
    // A choice field without an Opt array raises, where a radio group given a bad index returns
    // null.
    if (CosGetKind(options) != kCosArray) RaiseError(document->context, err::kOutOfBound);
    // An index past the end becomes the Null object, which fails the string check below and raises
    // kInvalidObject, not kOutOfBound.
    CosObject* entry = option < CosArrayCount(options) ? CosArrayGet(options, option) : CosGetNull(document);
    // Only an array of two or more items is unwrapped to its first item, so a one-item array fails
    // the string check.
    if (CosGetKind(entry) == kCosArray && CosArrayCount(entry) >= 2) entry = CosArrayGet(entry, 0);
    if (CosGetKind(entry) != kCosString) RaiseError(document->context, err::kInvalidObject);
    // The slot is fetched only after the checks have passed, so a raise leaves the slot array
    // unchanged.
    LoadedText& slot = OptionSlot(document->context, field, option, CosArrayCount(options));
    return WinAnsiText(document->context, entry, slot, length);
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
  // A kid that is on is named by its AS. A kid that is off is named by its first non-Off
  // appearance key, so each option reads as the state that would turn it on.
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
    // Lengths are compared first: an 8-bit name by bytes, a UTF-16 name by code units against the
    // query's byte count.
    if (field->nameLength != length) continue;
    if (!field->unicode && std::memcmp(field->name8, name, length) == 0) return i;
    // Without allowUnicode a UTF-16 name is skipped entirely, even when its units would map to the
    // query.
    if (field->unicode && allowUnicode && UnitsMatch(field->name16, length, name)) return i;
  }
  // The TM pass runs only when no full name matched. A field's name therefore beats another
  // field's mapping name: if field 2 is named X and field 0 has TM X, the result is 2.
  for (uint32_t i = 0; i < count; ++i) {
    LoadedField* field = AcroFormGetField(document, i);
    uint32_t tmLength = 0;
    const uint8_t* tm = StringBytes(Entry(document, field->dictionary, kNameTM), tmLength);
    // A missing TM is skipped, and so is a UTF-16 TM when allowUnicode is not set.
    if (!tm || (TextStringIsUtf16(tm, tmLength) && !allowUnicode)) continue;
    if (TextStringEqualsWinAnsi(tm, tmLength, name, length)) return i;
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
    // Push buttons, signatures and unrecognised fields raise, and nothing is written for them.
    default:
      RaiseError(document->context, err::kCannotPerformAcroFormOperation);
  }
}

}  // namespace tavex
