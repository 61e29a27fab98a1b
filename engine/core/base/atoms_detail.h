// What only the core's writers read of the atom table.
#pragma once

#include "engine/core/base/atoms.h"

namespace tavex {

// The escaped text of an atom as the writer emits it (without "/").
const AtomNode* AtomGetNode(EngineContext* context, Atom atom);

}  // namespace tavex
