// Name atoms: every PDF name is interned once per context and handled as a
// small integer, with the escaped form the writer emits kept beside it.
#pragma once

#include <cstdint>

#include "engine/core/base/context.h"
#include "engine/core/base/well_known_names.h"

namespace tavex {

using Atom = uint32_t;

// Nodes are indexed by atom; a hash index over the texts finds them by name
// in constant time, and the table is freed by walking the node array.
struct AtomNode {
  AtomNode* next;  // next node in the same hash bucket
  Atom atom;
  uint32_t hash;
  char* text;
  uint32_t length;
  char* escapedText;
  uint32_t escapedLength;
};

Atom AtomFromString(EngineContext* context, const char* text);
Atom AtomFromBytes(EngineContext* context, const char* text, uint32_t length);
const char* AtomToString(const EngineContext* context, Atom atom);
uint32_t AtomCount(const EngineContext* context);
int AtomExists(EngineContext* context, const char* text);
void AtomTableClear(EngineContext* context);
Atom WellKnownAtom(EngineContext* context, WellKnownName name);

}  // namespace tavex
