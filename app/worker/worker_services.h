// What the worker needs from its surroundings, as small interfaces: the
// window implements them with its toolkit, tests with scripts, tools with
// the POSIX versions of posix_services.h. None of them is Qt.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vantrel {

// Runs a step in the user-interface thread and returns once it has run.
class Synchronizer {
 public:
  virtual ~Synchronizer() = default;
  virtual void Synchronize(const std::function<void()>& step) = 0;
};

// The one-line input prompt with masked characters, called in the
// user-interface thread. value comes in as the text shown filled in; on OK
// it holds what was typed and the answer is true.
class PasswordPrompter {
 public:
  virtual ~PasswordPrompter() = default;
  virtual bool PromptPassword(const std::string& caption, const std::string& text,
                              std::string& value) = 0;
};

// The date and time of this moment as the log shows it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::string DateTimeText() = 0;
};

// What an entry of a folder is; a link is told apart from what it names.
enum class EntryKind {
  kDirectory,
  kRegularFile,
  kLinkToDirectory,
  kLinkToRegularFile,
  kOther,  // devices, pipes, sockets, broken links
};

struct DirectoryEntry {
  std::string name;
  EntryKind kind;
};

// A folder's entries, without "." and "..", in the order the file system
// gives them. Answers 0, or the errno value that says why the folder cannot
// be read (entries are then empty).
class DirectoryLister {
 public:
  virtual ~DirectoryLister() = default;
  virtual int List(const std::string& folder, std::vector<DirectoryEntry>& entries) = 0;
};

}  // namespace vantrel
