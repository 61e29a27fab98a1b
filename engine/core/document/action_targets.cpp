// Adding targets to Hide, SubmitForm and ResetForm actions, and chaining
// actions through Next.
#include <cstdint>

#include "engine/core/base/owned.h"
#include "engine/core/document/actions.h"
#include "engine/core/document/entry_writers.h"

namespace tavex {
namespace {

// Adds item (a dictionary, or a new string when item is null and name is
// given) to the action's key, which holds one target or an array of them.
void AddTarget(CosObject* action, WellKnownName kind, WellKnownName key, CosObject* dict,
               const void* name, uint32_t length) {
  EngineDocument* document = action->document;
  EngineContext* context = document->context;
  CosObject* type = CosDictGet(action, WellKnownAtom(context, kNameS));
  if (type->kind != kCosName || type->name != WellKnownAtom(context, kind)) {
    RaiseError(context, err::kNotCompatibleAction);
  }
  const Atom atom = WellKnownAtom(context, key);
  CosObject* current = CosDictGet(action, atom);
  if (current->kind == kCosDict && !current->indirect) RaiseError(context, err::kInvalidObject);
  Owned<CosObject> item{dict ? nullptr : CosNewString(document, 0, name, length)};
  CosObject* target = dict ? dict : item.get();
  if (current->kind == kCosArray) {
    CosArrayAppend(current, target);
    item.Release();
    return;
  }
  CosObject* array = CosNewArray(document, 0, 2);
  {
    Owned<CosObject> guard{array};
    if (current->kind == kCosDict) {
      CosArrayAppend(array, current);
    } else if (current->kind == kCosString) {
      CosArrayAppendOrFree(array, CosCopy(document, current));
    }
    CosArrayAppend(array, target);
    item.Release();
    guard.Release();
  }
  CosDictPutOrFree(action, atom, array);
}

}  // namespace

void ActionHideAddAnnot(CosObject* action, CosObject* annotation) {
  AddTarget(action, kNameHide, kNameT, annotation, nullptr, 0);
}

void ActionHideAddField(CosObject* action, const void* name, uint32_t length) {
  AddTarget(action, kNameHide, kNameT, nullptr, name, length);
}

void ActionSubmitAddAnnot(CosObject* action, CosObject* field) {
  AddTarget(action, kNameSubmitForm, kNameFields, field, nullptr, 0);
}

void ActionSubmitAddField(CosObject* action, const void* name, uint32_t length) {
  AddTarget(action, kNameSubmitForm, kNameFields, nullptr, name, length);
}

void ActionResetAddAnnot(CosObject* action, CosObject* field) {
  AddTarget(action, kNameResetForm, kNameFields, field, nullptr, 0);
}

void ActionResetAddField(CosObject* action, const void* name, uint32_t length) {
  AddTarget(action, kNameResetForm, kNameFields, nullptr, name, length);
}

void ActionAppendNext(CosObject* action, CosObject* next) {
  EngineDocument* document = action->document;
  const Atom key = WellKnownAtom(document->context, kNameNext);
  CosObject* current = CosDictGet(action, key);
  if (current->kind == kCosArray) {
    CosArrayAppend(current, next);
    return;
  }
  if (current->kind != kCosDict) {
    CosDictPut(action, key, next);
    return;
  }
  CosObject* array = CosNewArray(document, 0, 2);
  {
    Owned<CosObject> guard{array};
    CosArrayAppendOrFree(array, CosCopy(document, current));
    CosArrayAppend(array, next);
    guard.Release();
  }
  CosDictPutOrFree(action, key, array);
}

}  // namespace tavex
