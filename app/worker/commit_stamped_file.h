// Replacing a source file by its stamped copy without a moment in which no
// file carries the source's name.
#pragma once

#include <string>

#include "app/worker/file_identity.h"
#include "app/worker/file_operations.h"
#include "app/worker/stamped_copy.h"

namespace vantrel {

// Puts the copy in name's place, but only while name still holds the file
// the run read (read: that file as it was when it was read). Where the
// file system can swap two names in one step, the copy and name are
// swapped and what comes out of name is checked: the file that was read is
// removed, or kept as the backup; anything else is swapped back. Elsewhere
// the copy is renamed over name after a last look at it. A newer version
// that another program saved under the name meanwhile is neither replaced
// nor taken as a backup; the failure then says that the file was changed
// during the run, and a name that another program removed stays removed.
// With backup, the source keeps a second name, the first free one of
// name + ".old", ".old[1]", ".old[2]" ...; an existing backup is never
// overwritten. The copy gets the source's permission bits (and group where
// allowed), is written out to the disk and takes the name, but only while
// its own name still holds the file the run created. Without backup a
// read-only source (no write permission bits) is not replaced. Failures
// raise EInOutError; the name then holds what it held before the commit
// (a backup made for this commit is undone) and the copy is left for its
// owner to remove.
void CommitStampedFile(const std::string& name, StampedCopy& copy, bool backup,
                       const FileIdentity& read,
                       FileOperations& operations = SystemFileOperations());

// The file a symbolic link names, resolved fully; any other path as given.
// Raises EInOutError for a link that names nothing.
std::string ResolveLinks(const std::string& path);

}  // namespace vantrel
