#include "app/worker/file_operations.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vantrel {
namespace {

int Answer(int result) { return result == 0 ? 0 : errno; }

}  // namespace

int FileOperations::Link(const char* from, const char* to) { return Answer(link(from, to)); }
int FileOperations::Rename(const char* from, const char* to) {
  return Answer(std::rename(from, to));
}
int FileOperations::Unlink(const char* path) { return Answer(unlink(path)); }
int FileOperations::Stat(const char* path, struct stat* info) { return Answer(stat(path, info)); }
int FileOperations::ChangeMode(const char* path, mode_t mode) { return Answer(chmod(path, mode)); }
int FileOperations::ChangeGroup(const char* path, gid_t group) {
  return Answer(chown(path, static_cast<uid_t>(-1), group));
}

FileOperations& SystemFileOperations() {
  static FileOperations operations;
  return operations;
}

}  // namespace vantrel
