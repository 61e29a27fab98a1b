// Embedded file streams that only a file specification tells apart: the
// objects its EF dictionary names are marked in the cross-reference table,
// so that they are crypted with the EFF filter wherever they are loaded or
// written, whatever is loaded first and whatever numbers a save gives.
#pragma once

#include "engine/core/objects/cos.h"
#include "engine/core/security/security.h"

namespace tavex {

// Whether embedded file streams are crypted otherwise than other streams
// under the handler: a loaded revision 4 handler whose EFF filter's method
// differs from StmF's. Only then are the marks made or read.
bool SecurityEmbeddedFilesDiffer(const SecurityHandler* handler);

// For a loaded document once its password fits, before any stream of the
// file is decrypted: parses every object once and marks the streams that
// EF dictionaries name. Does nothing when SecurityEmbeddedFilesDiffer is
// false or the marks are made already.
void SecurityMarkSourceEmbeddedFiles(EngineDocument* document);

// Clears every mark and marks anew what the EF dictionaries of the loaded
// objects name: for a save, once every object is loaded (and so
// decrypted), so that objects made or copied since the file was opened
// count and those that no file specification names any more do not.
void SecurityMarkLoadedEmbeddedFiles(EngineDocument* document);

}  // namespace tavex
