// Replacing a source file by its stamped copy (the file's name with ".tmp"
// appended) without a moment in which no file carries the source's name.
#pragma once

#include <string>

#include "app/worker/file_operations.h"

namespace vantrel {

// With backup, the source keeps a second name, the first free one of
// name + ".old", ".old[1]", ".old[2]" ...; an existing backup is never
// overwritten. The copy gets the source's permission bits (and group where
// allowed) and is renamed over the name. Without backup a read-only source
// (no write permission bits) is not replaced. Failures raise EInOutError;
// the source, or its backup, is then intact under its name.
void CommitStampedFile(const std::string& name, bool backup,
                       FileOperations& operations = SystemFileOperations());

// Creates (or empties) the file readable by its owner only, so that a
// stamped copy of a private document is never readable by others while it
// is written. Failure is left to the save that follows.
void CreatePrivateFile(const std::string& path);

// The file a symbolic link names, resolved fully; any other path as given.
// Raises EInOutError for a link that names nothing.
std::string ResolveLinks(const std::string& path);

}  // namespace vantrel
