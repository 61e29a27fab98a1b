// Fresh file names: a part that no one can guess in advance, so that a name
// beside a file being replaced cannot be taken or planted before it is
// created (with O_EXCL, which keeps even a guessed name safe).
#pragma once

namespace tavex {

// Eight lower-case letters and digits from the operating system's random
// source, and a closing NUL.
void RandomNamePart(char (&part)[9]);

}  // namespace tavex
