// Puts that take the value even when they fail: when the container cannot
// take a newly made object, it is freed before the error passes on, so
// building a structure piece by piece leaks nothing. CosDictPut,
// CosArrayAppend and CosArrayInsert leave a value they could not store to
// the caller.
#pragma once

#include "engine/core/objects/cos.h"
#include "engine/core/base/well_known_names.h"

namespace tavex {

// Frees only what nothing else owns: an indirect object belongs to the
// table, an object with a parent to its container.
inline void CosFreeUnowned(CosObject* object) {
  if (!object->indirect && !object->parent) CosFree(object);
}

inline void CosDictPutOrFree(CosObject* dict, Atom key, CosObject* value) {
  EngineTry(
      CosContext(dict), [&] { CosDictPut(dict, key, value); }, [&] { CosFreeUnowned(value); });
}

// The key's atom is made inside the protected block too, so that a failure
// there cannot strand a value made for the call.
inline void CosDictPutOrFree(CosObject* dict, WellKnownName key, CosObject* value) {
  EngineContext* context = CosContext(dict);
  EngineTry(
      context, [&] { CosDictPut(dict, WellKnownAtom(context, key), value); },
      [&] { CosFreeUnowned(value); });
}

inline void CosArrayAppendOrFree(CosObject* array, CosObject* item) {
  EngineTry(
      CosContext(array), [&] { CosArrayAppend(array, item); }, [&] { CosFreeUnowned(item); });
}

inline void CosArrayInsertOrFree(CosObject* array, CosObject* item, uint32_t index) {
  EngineTry(
      CosContext(array), [&] { CosArrayInsert(array, item, index); }, [&] { CosFreeUnowned(item); });
}

}  // namespace tavex
