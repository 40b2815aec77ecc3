#include "libpal/os/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "libpal/basic/limits.h"
#include "libpal/basic/owner.h"
#include "libpal/os/path_ops.h"

namespace {

/// A device is never replaced, nor a file that could not be written in place.
bool is_replaceable(const char* path, const struct stat& status) {
  if (S_ISREG(status.st_mode)) return os_access(path, W_OK) == 0;
  errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
  return false;
}

/// Only root may give a file away; anyone else keeps the copy as their own.
bool copy_owner_and_mode(int fd, const struct stat& from) {
  return (fchown(fd, from.st_uid, from.st_gid) == 0 || errno == EPERM) && fchmod(fd, from.st_mode & ALLPERMS) == 0;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

int os_file_replace(const char* path, const os_file_filler& fill) {
  char resolved[PL_MAX_PATH];
  const char* const target = *os_realpath(path, resolved) != '\0' ? resolved : path;
  struct stat old {};
  const bool exists = stat(target, &old) == 0;
  if (exists && !is_replaceable(target, old)) return -1;

  std::string temporary = std::string{target} + ".XXXXXX";
  const unique_fd fd{mkostemp(temporary.data(), O_CLOEXEC)};
  if (!fd) return -1;
  // The bytes are on the disk before the rename, so that a power cut after it cannot leave an empty file.
  if ((!exists || copy_owner_and_mode(fd.get(), old)) && fill(fd.get(), temporary.c_str()) && fsync(fd.get()) == 0 &&
      os_rename(temporary.c_str(), target, true) == 0) {
    return 0;
  }
  const errno_guard keep;
  os_unlink(temporary.c_str());
  return -1;
}

int os_file_replace(const char* path, std::string_view bytes) {
  return os_file_replace(path, [bytes](int fd, const char* /*path*/) { return write_all(fd, bytes); });
}
