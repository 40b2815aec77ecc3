/*
 * Walks the links at the last name of a path one by one, judges each through an open descriptor,
 * and opens the file beneath a directory that is held open. os_guard_name does the walk;
 * os_guarded_open passes its result to open_found and starts again if a link has appeared at the
 * name meanwhile. A refusal sets EACCES and leaves its reason in a record of the thread.
 * os_open_believed is a separate way in, for reading: it follows links as the system does and
 * judges the opened file by its owner and mode.
 */
#include "libpal/os/guarded_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "libpal/basic/limits.h"
#include "libpal/string/bounded.h"

namespace {

/// As many as the kernel follows in one lookup.
constexpr int MAX_LINKS = 40;
/// A name that turns into a link between the look and the open is looked at again, a few times.
constexpr int OPEN_TRIES = 4;

// os_guard_name empties this at its start, and os_link_refused hands out a reference to it, so a
// caller who wants to keep a refusal must copy it before the next guarded call on the thread.
thread_local os_link_refusal last_refusal{};

struct path_parts {
  std::string dir;
  std::string name;
};

// "f" gives "." and "f", "/f" gives "/" and "f", and "a/b/f" gives "a/b" and "f".
path_parts split(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string{path}};
  return {slash == 0 ? "/" : std::string{path.substr(0, slash)}, std::string{path.substr(slash + 1)}};
}

unique_fd open_dir(int base, const std::string& dir) {
  return unique_fd{openat(base, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
}

// In a directory of root's, a link of uid 1000 is not followed; in a directory of uid 1000 it is.
// When the directory cannot be looked at, the answer is no.
bool may_follow(const struct stat& link, int dir) {
  struct stat holder {};
  return fstat(dir, &holder) == 0 && (link.st_uid == 0 || link.st_uid == holder.st_uid);
}

void refuse(const std::string& link, std::string reason) {
  last_refusal = {.link = link, .reason = std::move(reason)};
  // Set last, because storing the strings may allocate and so change errno.
  errno = EACCES;
}

void refuse_link(const std::string& link, const struct stat& status, int dir) {
  struct stat holder {};
  fstat(dir, &holder);
  refuse(link, str_format("is a link of uid %u in a directory of uid %u: not followed",
                          static_cast<unsigned>(status.st_uid), static_cast<unsigned>(holder.st_uid)));
}

/// Whether only root, or the user who runs the program, can have put a name into the directory.
bool only_ours_may_write(int dir) {
  struct stat holder {};
  const uid_t user = geteuid();
  return fstat(dir, &holder) == 0 && (holder.st_uid == 0 || holder.st_uid == user) &&
         (holder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/// Why a file, open and looked at, is not to be written beneath `dir`: empty when it may be.
std::string reason_not_to_write(const struct stat& status, int dir) {
  // A character device such as /dev/null passes; a directory, a FIFO, a socket or a block device
  // does not.
  if (!S_ISREG(status.st_mode) && !S_ISCHR(status.st_mode)) return "is no regular file: not opened";
  // With two names, a file in a directory of mode 0777 is refused, but one in the user's own
  // directory of mode 0755 passes.
  if (status.st_nlink > 1 && !only_ours_may_write(dir)) {
    return str_format("has %ju names, in a directory that another user may write: not opened",
                      static_cast<uintmax_t>(status.st_nlink));
  }
  return {};
}

bool clear_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

/// Opens what is found, and truncates it only once it is known to be no file that someone else put there.
int open_found(const os_guarded_name& found, int flags, mode_t mode) {
  // O_NONBLOCK keeps a FIFO without a reader from blocking the open, and O_NOFOLLOW makes it fail
  // with ELOOP if a link has taken the name since the walk.
  unique_fd fd{
      openat(found.dir.get(), found.name.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode)};
  struct stat status {};
  if (!fd || fstat(fd.get(), &status) != 0) return -1;
  if (std::string reason = reason_not_to_write(status, found.dir.get()); !reason.empty()) {
    refuse(found.path, std::move(reason));
    return -1;
  }
  // The flag was added for the open alone, so it stays only if the caller asked for it.
  if ((flags & O_NONBLOCK) == 0 && !clear_nonblocking(fd.get())) return -1;
  // ftruncate fails on a character device, which is therefore left out.
  if ((flags & O_TRUNC) != 0 && S_ISREG(status.st_mode) && ftruncate(fd.get(), 0) != 0) return -1;
  return fd.release();
}

}  // namespace

std::optional<os_guarded_name> os_guard_name(const char* path) {
  last_refusal = {};
  path_parts parts = split(path);
  os_guarded_name found{.dir = open_dir(AT_FDCWD, parts.dir), .name = parts.name, .path = path};
  for (int links = 0; found.dir; ++links) {
    // The link itself is pinned, so that what is read is the link that was judged.
    const unique_fd pin{openat(found.dir.get(), found.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
    struct stat status {};
    // A missing name counts as found, so that the caller can create the file there.
    if (!pin) return errno == ENOENT ? std::optional{std::move(found)} : std::nullopt;
    if (fstatat(pin.get(), "", &status, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (!S_ISLNK(status.st_mode)) return found;

    if (!may_follow(status, found.dir.get())) {
      refuse_link(found.path, status, found.dir.get());
      return std::nullopt;
    }
    // Forty links are followed; a forty-first gives ELOOP.
    if (links == MAX_LINKS) {
      errno = ELOOP;
      return std::nullopt;
    }
    char target[PL_MAX_PATH];
    const ssize_t length = readlinkat(pin.get(), "", target, sizeof target);
    if (length < 0) return std::nullopt;
    // readlinkat cuts a long target without an error, so a full buffer counts as too long. This
    // also leaves room for the terminator.
    if (length == sizeof target) {
      errno = ENAMETOOLONG;
      return std::nullopt;
    }
    target[length] = '\0';

    const bool absolute = target[0] == '/';
    parts = split(target);
    // A relative target starts from the directory of the link: "/a/b" with the target "../c"
    // becomes "/a/../c", while the directory is opened as ".." beneath the held "/a".
    found.path = absolute ? target : split(found.path).dir + '/' + target;
    found.dir = open_dir(absolute ? AT_FDCWD : found.dir.get(), parts.dir);
    found.name = parts.name;
  }
  return std::nullopt;
}

int os_guarded_open(const char* path, int flags, mode_t mode) {
  for (int tries = 0; tries < OPEN_TRIES; ++tries) {
    const std::optional<os_guarded_name> found = os_guard_name(path);
    if (!found) return -1;
    const int fd = open_found(*found, flags, mode);
    // ELOOP here means that the name has become a link, so the walk is repeated and the new link
    // judged too. After the last try errno is still ELOOP.
    if (fd >= 0 || errno != ELOOP) return fd;
  }
  return -1;
}

const os_link_refusal& os_link_refused() { return last_refusal; }

std::string os_link_refusal_text(const os_link_refusal& refusal) {
  return str_format("[%s] %s", refusal.link.c_str(), refusal.reason.c_str());
}

std::string os_file_distrust(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return str_format("it cannot be looked at: %s", std::strerror(errno));
  const uid_t user = geteuid();
  if (status.st_uid != 0 && status.st_uid != user) {
    return str_format("it is owned by uid %u, neither root nor uid %u", static_cast<unsigned>(status.st_uid),
                      static_cast<unsigned>(user));
  }
  // Writing by the group is no bar: 0664 passes, 0666 does not.
  if ((status.st_mode & S_IWOTH) != 0) return "every user may write it";
  return {};
}

int os_open_believed(const char* path, std::string* why) {
  unique_fd fd{open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  struct stat status {};
  if (!fd || fstat(fd.get(), &status) != 0) return -1;
  if (!S_ISREG(status.st_mode)) {
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  if (std::string reason = os_file_distrust(fd.get()); !reason.empty()) {
    // `why` may be null, and is filled for this refusal only; other failures speak through errno
    // alone.
    if (why != nullptr) *why = str_format("[%s] is not read: %s", path, reason.c_str());
    errno = EACCES;
    return -1;
  }
  return clear_nonblocking(fd.get()) ? fd.release() : -1;
}
