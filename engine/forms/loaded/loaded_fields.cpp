// Building the flat list of terminal fields from the AcroForm field tree.
#include <cstring>

#include "engine/core/base/owned.h"
#include "engine/core/base/text_string.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/base/writers.h"
#include "engine/core/objects/visited_objects.h"
#include "engine/forms/loaded/forms_extension.h"
#include "engine/forms/loaded/loaded_forms.h"

namespace tavex {
namespace {

// Field trees deeper than this are not walked further: no real form nests
// so deep, and the walk recurses once per level.
constexpr uint32_t kMaxFieldDepth = 256;

// These are the Ff bits the walk and AcroFormClassifyField test. Classification checks PushButton
// before Radio, and the walk only treats Radio as a group when PushButton is clear.
constexpr uint32_t kFlagRadio = 0x8000;
constexpr uint32_t kFlagPushButton = 0x10000;
constexpr uint32_t kFlagCombo = 0x20000;

// A full name as it is built: 8-bit bytes or UTF-16 units.
struct FieldName {
  uint8_t* bytes;  // units are two bytes each in host order
  uint32_t length;  // bytes or units
  // Set by the first named ancestor from its own T and inherited unchanged by every descendant.
  uint8_t unicode;
};

// The parent's name joined with T: the top-level field decides the mode. An
// 8-bit T is PDFDocEncoding, as every text string that is not UTF-16.
FieldName JoinName(EngineContext* context, const FieldName& parent, const uint8_t* t,
                   uint32_t tLength) {
  // A parent with no bytes means no named ancestor yet, so this T starts the name with no
  // separator.
  const bool topLevel = parent.bytes == nullptr;
  const bool tUtf16 = TextStringIsUtf16(t, tLength);
  // A UTF-16 T carries a two-byte marker before its units. For example, tLength 8 gives 8/2 - 1 =
  // 3 units, and a parent "a" joined with T "b" gives length 3, "a.b".
  const uint32_t tUnits = tUtf16 ? tLength / 2 - 1 : tLength;
  FieldName name{nullptr, 0, parent.unicode};
  if (topLevel) name.unicode = tUtf16;
  const uint32_t separator = topLevel ? 0 : 1;
  name.length = parent.length + separator + tUnits;
  const size_t unitSize = name.unicode ? 2 : 1;
  // Size is length times unit size plus one byte; a UTF-16 name of 3 units takes 7 bytes.
  name.bytes = static_cast<uint8_t*>(EngineAlloc(context, size_t{name.length} * unitSize + 1));
  if (name.unicode) {
    auto* units = reinterpret_cast<uint16_t*>(name.bytes);
    if (!topLevel) std::memcpy(units, parent.bytes, size_t{parent.length} * 2);
    uint32_t at = parent.length;
    if (separator) units[at++] = u'.';
    for (uint32_t i = 0; i < tUnits; ++i) {
      // UTF-16 text strings are big-endian, so bytes 0x00 0x41 become unit 0x0041, stored in host
      // order.
      units[at++] = tUtf16 ? static_cast<uint16_t>(t[2 + 2 * i] << 8 | t[3 + 2 * i])
                           : PdfDocToUnicode(t[i]);
    }
  } else {
    if (!topLevel) std::memcpy(name.bytes, parent.bytes, parent.length);
    uint32_t at = parent.length;
    if (separator) name.bytes[at++] = '.';
    for (uint32_t i = 0; i < tUnits; ++i) {
      const uint16_t unit = tUtf16 ? static_cast<uint16_t>(t[2 + 2 * i] << 8 | t[3 + 2 * i])
                                   : PdfDocToUnicode(t[i]);
      // In 8-bit mode every unit, including those of a UTF-16 T under an 8-bit top-level name, is
      // narrowed to one WinAnsi byte.
      name.bytes[at++] = UnicodeToWinAnsi(unit);
    }
  }
  return name;
}

void AppendField(EngineDocument* document, CosObject* node, const FieldName& name, Atom fieldType,
                 uint32_t flags) {
  EngineContext* context = document->context;
  auto* field = static_cast<LoadedField*>(EngineAlloc(context, sizeof(LoadedField)));
  // Zeroing leaves both name pointers null, so the cleanup below can free whichever one was set,
  // even if the copy never happened.
  std::memset(field, 0, sizeof(LoadedField));
  // Both start as the document's null object and are replaced only when the node has V or DV.
  field->value = CosGetNull(document);
  field->defaultValue = CosGetNull(document);
  EngineTry(
      context,
      [&] {
        const size_t size = size_t{name.length} * (name.unicode ? 2 : 1);
        auto* copy = static_cast<uint8_t*>(EngineAlloc(context, size + 1));
        std::memcpy(copy, name.bytes, size);
        if (name.unicode) {
          field->name16 = reinterpret_cast<uint16_t*>(copy);
        } else {
          field->name8 = reinterpret_cast<char*>(copy);
        }
        field->nameLength = name.length;
        field->unicode = name.unicode;
        field->fieldFlags = flags;
        field->fieldTypeAtom = fieldType;
        field->dictionary = node;
        field->type = AcroFormClassifyField(context, fieldType, flags);
        CosObject* v = CosDictGet(node, WellKnownAtom(context, kNameV));
        if (CosGetKind(v) != kCosNull) field->value = CosCopy(document, v);
        CosObject* dv = CosDictGet(node, WellKnownAtom(context, kNameDV));
        if (CosGetKind(dv) != kCosNull) field->defaultValue = CosCopy(document, dv);
        // The record joins the list last; if anything before or during the append raises, the
        // cleanup frees it and the list never holds it.
        PointerVectorAppend(document->loadedFields->fields, field);
      },
      [&] {
        CosFree(field->value);
        CosFree(field->defaultValue);
        EngineFree(context, field->name8 ? static_cast<void*>(field->name8) : field->name16);
        EngineFree(context, field);
      });
}

// Kids that are widgets rather than fields: none has a name or kids of its
// own. Their parent is then the terminal field, shown in several places.
bool KidsAreWidgets(EngineContext* context, CosObject* kids) {
  // Dictionaries without T or Kids count as widgets, and non-dictionary kids are skipped. The
  // result is true only when at least one widget was found and no dictionary kid has T or Kids. An
  // empty Kids array therefore gives false, so the walk descends into nothing and records no field
  // for that node.
  bool anyWidget = false;
  for (uint32_t i = 0; i < CosArrayCount(kids); ++i) {
    CosObject* kid = CosArrayGet(kids, i);
    if (CosGetKind(kid) != kCosDict) continue;
    // Raw lookups compared against the null object test only whether the key is present in the kid
    // itself.
    if (CosDictGetRaw(kid, WellKnownAtom(context, kNameT)) != CosGetNull(kid->document) ||
        CosDictGetRaw(kid, WellKnownAtom(context, kNameKids)) != CosGetNull(kid->document)) {
      return false;
    }
    anyWidget = true;
  }
  return anyWidget;
}

// State shared by every level of one walk; visited lives for a single AcroFormLoadFields call.
struct Walk {
  EngineDocument* document;
  VisitedObjects* visited;
};

void CollectFields(const Walk& walk, CosObject* node, const FieldName& name, Atom fieldType,
                   uint32_t flags, uint32_t depth) {
  EngineDocument* document = walk.document;
  EngineContext* context = document->context;
  // The top-level fields are depth 0, so depths 0 to 255 are walked and deeper nodes are dropped
  // silently.
  if (CosGetKind(node) != kCosDict || depth >= kMaxFieldDepth) return;
  // A Kids cycle, or kids shared between parents, would walk a node again.
  if (CosIsIndirect(node) && !walk.visited->Mark(CosGetObjectNumber(node))) return;

  CosObject* ft = CosDictGet(node, WellKnownAtom(context, kNameFT));
  // A node without FT or an integer Ff keeps the inherited value, and an Ff present on the node
  // replaces the inherited flags entirely.
  if (CosGetKind(ft) == kCosName) fieldType = CosGetName(ft);
  CosObject* ff = CosDictGet(node, WellKnownAtom(context, kNameFf));
  if (CosGetKind(ff) == kCosInteger) flags = static_cast<uint32_t>(CosGetInteger(ff));

  // A node without T shares its parent's name. A joined name is owned here and freed on return,
  // after AppendField has copied it.
  FieldName own = name;
  Owned<uint8_t> ownName{context, nullptr};
  CosObject* t = CosDictGet(node, WellKnownAtom(context, kNameT));
  if (CosGetKind(t) == kCosString) {
    uint32_t tLength = 0;
    const uint8_t* tBytes = CosGetString(t, tLength);
    own = JoinName(context, name, tBytes, tLength);
    ownName.Reset(own.bytes);
  }

  // FT and Ff must both be on this node itself. A radio group found this way is recorded as one
  // field, and its kids are never walked.
  const bool radioGroup = CosGetKind(ft) == kCosName &&
                          CosGetName(ft) == WellKnownAtom(context, kNameBtn) &&
                          CosGetKind(ff) == kCosInteger && (flags & kFlagRadio) &&
                          !(flags & kFlagPushButton);
  CosObject* kids = CosDictGet(node, WellKnownAtom(context, kNameKids));
  // Only a Kids array of real fields is walked; descending returns without recording this node.
  if (!radioGroup && CosGetKind(kids) == kCosArray && !KidsAreWidgets(context, kids)) {
    for (uint32_t i = 0; i < CosArrayCount(kids); ++i) {
      CollectFields(walk, CosArrayGet(kids, i), own, fieldType, flags, depth + 1);
    }
    return;
  }
  // Terminal case: a radio group, a node without a Kids array, or one whose kids are all widgets.
  AppendField(document, node, own, fieldType, flags);
}

}  // namespace

AcroFormFieldType AcroFormClassifyField(EngineContext* context, Atom fieldType, uint32_t flags) {
  // kNoAtom means no FT was found on the node or any ancestor.
  if (fieldType == kNoAtom) return kFieldUnrecognised;
  if (fieldType == WellKnownAtom(context, kNameBtn)) {
    if (flags & kFlagPushButton) return kFieldPushButton;
    return flags & kFlagRadio ? kFieldRadioButton : kFieldCheckBox;
  }
  if (fieldType == WellKnownAtom(context, kNameTx)) return kFieldText;
  if (fieldType == WellKnownAtom(context, kNameCh)) {
    return flags & kFlagCombo ? kFieldComboBox : kFieldListBox;
  }
  if (fieldType == WellKnownAtom(context, kNameSig)) return kFieldSignature;
  return kFieldUnrecognised;
}

void AcroFormLoadFields(EngineDocument* document) {
  EngineContext* context = document->context;
  FormsInstallExtension(document);
  // If creating the vector raises, the half-built list is freed before the error goes on.
  auto* list = static_cast<LoadedFieldList*>(EngineAlloc(context, sizeof(LoadedFieldList)));
  list->fields = nullptr;
  EngineTry(
      context, [&] { list->fields = PointerVectorNew(context, 0); },
      [&] { EngineFree(context, list); });
  // The list is stored and marked built before the walk, so a failure during the walk lets
  // AcroFormFreeFields release everything appended so far.
  document->loadedFields = list;
  document->loadedFieldsBuilt = 1;
  EngineTry(
      context,
      [&] {
        CosObject* acroForm = CosDictGet(DocGetRoot(document), WellKnownAtom(context, kNameAcroForm));
        // A missing AcroForm or Fields array leaves an empty list that still counts as built.
        if (CosGetKind(acroForm) != kCosDict) return;
        CosObject* fields = CosDictGet(acroForm, WellKnownAtom(context, kNameFields));
        if (CosGetKind(fields) != kCosArray) return;
        VisitedObjects visited(context);
        const Walk walk{document, &visited};
        const FieldName none{nullptr, 0, 0};
        for (uint32_t i = 0; i < CosArrayCount(fields); ++i) {
          // Each top-level field starts with no name, no type, flags 0 and depth 0.
          CollectFields(walk, CosArrayGet(fields, i), none, kNoAtom, 0, 0);
        }
      },
      [&] { AcroFormFreeFields(document); });
}

void AcroFormFreeFields(EngineDocument* document) {
  // Handles a list never built, or already freed, by only clearing the flag, so freeing twice does
  // nothing.
  if (!document->loadedFieldsBuilt || !document->loadedFields) {
    document->loadedFieldsBuilt = 0;
    return;
  }
  EngineContext* context = document->context;
  PointerVector* fields = document->loadedFields->fields;
  for (uint32_t i = 0; fields && i < fields->count; ++i) {
    auto* field = static_cast<LoadedField*>(fields->items[i]);
    AcroFormDropFieldTexts(context, field);
    CosFree(field->defaultValue);
    CosFree(field->value);
    EngineFree(context, field->name8 ? static_cast<void*>(field->name8) : field->name16);
    EngineFree(context, field);
  }
  PointerVectorFree(fields);
  EngineFree(context, document->loadedFields);
  document->loadedFields = nullptr;
  document->loadedFieldsBuilt = 0;
}

void AcroFormReloadFields(EngineDocument* document) {
  // Freeing first clears the built flag, so the load that follows walks the catalog again.
  AcroFormFreeFields(document);
  AcroFormLoadFields(document);
}

LoadedField* AcroFormGetField(EngineDocument* document, uint32_t index) {
  // The list is built on first use; an index not below the count raises kOutOfBound.
  if (!document->loadedFieldsBuilt) AcroFormLoadFields(document);
  PointerVector* fields = document->loadedFields->fields;
  if (index >= fields->count) RaiseError(document->context, err::kOutOfBound);
  return static_cast<LoadedField*>(fields->items[index]);
}

uint32_t AcroFormGetFieldCount(EngineDocument* document) {
  // Like AcroFormGetField, the first call builds the list.
  if (!document->loadedFieldsBuilt) AcroFormLoadFields(document);
  return document->loadedFields->fields->count;
}

}  // namespace tavex
