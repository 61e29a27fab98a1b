// Putting new direct values under a dictionary's keys, for the builders of
// annotations, actions and destinations. A value the dictionary cannot take
// is freed before the error passes on.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/core/base/well_known_names.h"
#include "engine/core/objects/cos.h"
#include "engine/core/objects/cos_put.h"

namespace tavex {

inline void PutName(CosObject* dict, WellKnownName key, WellKnownName value) {
  EngineDocument* document = dict->document;
  CosDictPutOrFree(dict, key, CosNewName(document, 0, WellKnownAtom(document->context, value)));
}

inline void PutString(CosObject* dict, WellKnownName key, const void* bytes, uint32_t length) {
  CosDictPutOrFree(dict, key, CosNewString(dict->document, 0, bytes, length));
}

inline void PutBoolean(CosObject* dict, WellKnownName key, uint8_t value) {
  CosDictPutOrFree(dict, key, CosNewBoolean(dict->document, 0, value != 0));
}

inline void PutInteger(CosObject* dict, WellKnownName key, int32_t value) {
  CosDictPutOrFree(dict, key, CosNewInteger(dict->document, 0, value));
}

inline void PutReal(CosObject* dict, WellKnownName key, double value) {
  CosDictPutOrFree(dict, key, CosNewReal(dict->document, 0, value));
}

// A new direct array of reals.
inline CosObject* NewRealArray(EngineDocument* document, std::initializer_list<double> values) {
  CosObject* array = CosNewArray(document, 0, static_cast<uint32_t>(values.size()));
  EngineTry(
      document->context,
      [&] {
        for (double value : values) CosArrayAppendOrFree(array, CosNewReal(document, 0, value));
      },
      [&] { CosFree(array); });
  return array;
}

}  // namespace tavex
