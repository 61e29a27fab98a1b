/*
 * Implements the services of a program without a window: ignoring SIGXFSZ, the local time as text,
 * and a directory listing that sorts each entry into a kind without opening it.
 */
#include "app/worker/posix_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace vantrel {
namespace {

EntryKind KindOf(int folder, const char* name) {
  struct stat info {};
  // The name itself comes first, so a link is told apart from what it names; a name gone since
  // readdir, or any other stat failure, counts as kOther.
  if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kOther;
  if (S_ISDIR(info.st_mode)) return EntryKind::kDirectory;
  if (S_ISREG(info.st_mode)) return EntryKind::kRegularFile;
  // Only a link is followed, and a link that names nothing is kOther.
  if (!S_ISLNK(info.st_mode) || fstatat(folder, name, &info, 0) != 0) return EntryKind::kOther;
  if (S_ISDIR(info.st_mode)) return EntryKind::kLinkToDirectory;
  if (S_ISREG(info.st_mode)) return EntryKind::kLinkToRegularFile;
  return EntryKind::kOther;
}

}  // namespace

void IgnoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

std::string LocalClock::DateTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char text[128];
  // strftime answers 0 when the text does not fit, and the result is then empty.
  const size_t length = std::strftime(text, sizeof text, "%x %X", &local);
  return std::string(text, length);
}

int PosixDirectoryLister::List(const std::string& folder, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  DIR* directory = opendir(folder.c_str());
  if (!directory) return errno;
  const int descriptor = dirfd(directory);
  int error = 0;
  for (;;) {
    // readdir tells the end from a failure only through errno.
    errno = 0;
    const dirent* entry = readdir(directory);
    if (!entry) {
      error = errno;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    entries.push_back({entry->d_name, KindOf(descriptor, entry->d_name)});
  }
  closedir(directory);
  // A listing cut short by an error is never handed out in part.
  if (error) entries.clear();
  return error;
}

}  // namespace vantrel
