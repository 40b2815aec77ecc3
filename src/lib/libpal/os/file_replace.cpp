#include "libpal/os/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>

#include "libpal/basic/owner.h"
#include "libpal/os/guarded_name.h"
#include "libpal/string/bounded.h"

namespace {

constexpr int TEMPORARY_NAME_TRIES = 100;
constexpr mode_t TEMPORARY_MODE = 0600;

/// A device is never replaced, nor a file that could not be written in place.
bool is_replaceable(const os_guarded_name& file, const struct stat& status) {
  if (S_ISREG(status.st_mode)) return faccessat(file.dir.get(), file.name.c_str(), W_OK, 0) == 0;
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

struct temporary_file {
  unique_fd fd;
  std::string name;
};

/// A new file beside `file`, made where nothing stood, so that no link is followed.
std::optional<temporary_file> make_temporary(const os_guarded_name& file) {
  static std::atomic<unsigned> serial{0};
  for (int tries = 0; tries < TEMPORARY_NAME_TRIES; ++tries) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned mark = static_cast<unsigned>(now.tv_nsec) ^ (static_cast<unsigned>(getpid()) << 16) ^ serial++;
    std::string name = str_format("%s.%06x", file.name.c_str(), mark & 0xffffff);
    unique_fd fd{
        openat(file.dir.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, TEMPORARY_MODE)};
    if (fd) return temporary_file{std::move(fd), std::move(name)};
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

int os_file_replace(const char* path, const os_file_filler& fill) {
  const std::optional<os_guarded_name> file = os_guard_name(path);
  if (!file) return -1;
  struct stat old {};
  const bool exists = fstatat(file->dir.get(), file->name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !is_replaceable(*file, old)) return -1;

  const std::optional<temporary_file> temporary = make_temporary(*file);
  if (!temporary) return -1;
  const int dir = file->dir.get();
  // The bytes are on the disk before the rename, so that a power cut after it cannot leave an empty file.
  if ((!exists || copy_owner_and_mode(temporary->fd.get(), old)) && fill(temporary->fd.get()) &&
      fsync(temporary->fd.get()) == 0 && renameat(dir, temporary->name.c_str(), dir, file->name.c_str()) == 0) {
    return 0;
  }
  const errno_guard keep;
  unlinkat(dir, temporary->name.c_str(), 0);
  return -1;
}

int os_file_replace(const char* path, std::string_view bytes) {
  return os_file_replace(path, [bytes](int fd) { return write_all(fd, bytes); });
}
