#include "app/worker/stamped_copy.h"

#include <cerrno>
#include <cstring>

#include "app/common/exception.h"
#include "engine/core/base/random_name.h"

namespace vantrel {
namespace {

// Names tried before giving up: with eight random characters a second
// clash means someone is taking the names on purpose.
constexpr int kAttempts = 16;

}  // namespace

StampedCopy::StampedCopy(const std::string& source, FileOperations& operations)
    : operations_(operations) {
  int error = EEXIST;
  for (int attempt = 0; attempt < kAttempts && error == EEXIST; ++attempt) {
    char part[9];
    tavex::RandomNamePart(part);
    path_ = source + "." + part + ".tmp";
    error = operations_.CreateNew(path_.c_str(), descriptor_);
  }
  if (error) {
    descriptor_ = -1;
    throw EInOutError("Cannot create " + path_ + ": " + std::strerror(error));
  }
  struct stat info {};
  if (const int statError = operations_.StatDescriptor(descriptor_, &info)) {
    // Nothing can be told about the file, so nothing may rename it; it was
    // made an instant ago by this call and goes again.
    operations_.Close(descriptor_);
    operations_.Unlink(path_.c_str());
    throw EInOutError("Cannot create " + path_ + ": " + std::strerror(statError));
  }
  device_ = info.st_dev;
  inode_ = info.st_ino;
}

StampedCopy::~StampedCopy() {
  operations_.Close(descriptor_);
  if (!committed_ && IsIntact()) operations_.Unlink(path_.c_str());
}

bool StampedCopy::IsIntact() const {
  struct stat info {};
  return operations_.LinkStat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_dev == device_ && info.st_ino == inode_;
}

}  // namespace vantrel
