/*
 * Passes most path operations straight to the system and builds directory creation, link reading
 * and a caller-owned working directory on top of them. Directory creation comes down to
 * os_mkdir_new by way of os_mkdir, which turns "already there" into success. Paths that are put
 * together here leave through store_path, so one that is too long fails with ENAMETOOLONG.
 * os_chdir and os_umask change the whole process, whereas os_chdir_mt changes just the buffer it
 * is given.
 */
#include "libpal/os/path_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "libpal/basic/log.h"
#include "libpal/os/path_buffer.h"

namespace {

int set_times(const char* path, const os_file_times& times, int flags) {
  // utimensat takes the access time first and the modification time second.
  const timespec slots[] = {os_file_time_2_posix(times.atime), os_file_time_2_posix(times.mtime)};
  return utimensat(AT_FDCWD, path, slots, flags);
}

// Makes the parents from the top down, each by ending the text at a separator for a moment:
// "/a/b/c" makes "/a", "/a/b", then "/a/b/c". A failure stops the walk and leaves the directories
// made so far.
int make_directories(std::string_view path) {
  normalized_path normal{path};
  if (!normal.valid) return -1;

  const std::string_view whole = normal.text;
  // The search starts at 1 so that the root slash is not cut, which would ask for a directory with
  // an empty name.
  for (size_t end = whole.find('/', 1); end != std::string_view::npos; end = whole.find('/', end + 1)) {
    normal.text[end] = '\0';
    if (os_mkdir_default(normal.text) != 0) return -1;
    normal.text[end] = '/';
  }
  return os_mkdir_default(normal.text);
}

/// Empty when the text is too long.
std::string sanitized(const char* path) {
  char text[PL_MAX_PATH];
  return path_sanitize_buf(path, text, sizeof text);
}

}  // namespace

// The system checks against the real user and group, not the effective ones.
int os_access(const char* path, int mask) { return access(path, mask); }
char* os_getcwd(char* buf, size_t size) { return getcwd(buf, size); }
int os_chdir(const char* path) { return chdir(path); }
FILE* os_fopen(const char* path, const char* mode) { return std::fopen(path, mode); }
FILE* os_fopen2(const char* path, const char* mode) { return os_fopen(path, mode); }
mode_t os_umask(mode_t mask) { return umask(mask); }

int os_rename(const char* from, const char* to, bool replace) {
  // lstat does not follow a link, so a dangling link at the target counts as something in the way.
  if (os_file_stat target; !replace && os_lstat(to, &target) == 0) return os_fail_with(EEXIST);
  return os_rename2(from, to);
}

int os_rename2(const char* from, const char* to) { return std::rename(from, to); }
int os_remove(const char* path) { return std::remove(path); }
int os_remove2(const char* path, bool /*unused*/) { return os_remove(path); }
int os_unlink(const char* path) { return unlink(path); }
int os_rmdir(const char* path) { return rmdir(path); }
int os_rmdir2(const char* path, bool /*unused*/) { return os_rmdir(path); }

int os_truncate(const char* path, int64_t length) { return truncate(path, length); }
int os_mknod(const char* path, mode_t mode, uint64_t device) { return mknod(path, mode, device); }
int os_mkfifo(const char* path, mode_t mode) { return mkfifo(path, mode); }
int os_symlink(const char* target, const char* link_path) { return symlink(target, link_path); }
int os_link(const char* existing, const char* new_path) { return link(existing, new_path); }
int os_chmod(const char* path, mode_t mode) { return chmod(path, mode); }
int os_lchmod(const char* path, mode_t mode) { return lchmod(path, mode); }
int os_chown(const char* path, uint32_t uid, uint32_t gid) { return chown(path, uid, gid); }
int os_lchown(const char* path, uint32_t uid, uint32_t gid) { return lchown(path, uid, gid); }
int os_path_nop(const char* /*path*/) { return 0; }

int os_utimens(const char* path, const os_file_times* times) { return set_times(path, *times, 0); }
int os_lutimens(const char* path, const os_file_times* times) { return set_times(path, *times, AT_SYMLINK_NOFOLLOW); }

int os_mkdir(const char* path, mode_t mode) {
  if (os_mkdir_new(path, mode) == 0) return 0;

  // Asked only now, so that a directory which another process made a moment ago counts too.
  const int cause = errno;
  // This call may change errno, hence the copy above. With a missing parent there is nothing to
  // examine, and the caller gets the reason mkdir gave, such as ENOENT.
  const int is_dir = os_is_dir(path);
  return is_dir == 1 ? 0 : os_fail_with(is_dir == 0 ? EACCES : cause);
}

int os_mkdir_new(const char* path, mode_t mode) { return mkdir(path, mode); }

int os_mkdir_default(const char* path) {
  // The process umask still applies: under 027 the directory gets 0750.
  constexpr mode_t DEFAULT_MODE = 0755;
  return os_mkdir(path, DEFAULT_MODE);
}

int os_mkdirs(const char* path) { return make_directories(path); }

int os_mkdir_parent(const char* path) {
  const char* const name = path_basename(path);
  // The range from path to name is the parent with its separator: "/a/b/f" gives "/a/b/". A bare
  // "f" has its name at the very start, so there is no parent to make.
  return name != path ? make_directories({path, name}) : os_fail_with(EINVAL);
}

ssize_t os_readlink(const char* path, char* buf, size_t size) {
  // Without this check, size - 1 would wrap to a huge count.
  if (size == 0) return os_fail_with(EINVAL);
  const ssize_t length = readlink(path, buf, size - 1);
  // readlink does not end the text itself; the byte held back above leaves room for this.
  if (length >= 0) buf[length] = '\0';
  return length;
}

int os_readlink_full(const char* path, char* buf, size_t size) {
  char target[PL_MAX_PATH];
  if (os_readlink(path, target, sizeof target) < 0) return -1;

  const std::string_view link_path = path;
  // Keeps the link's directory with its slash: for "/a/link" to "x", rfind gives 2, the length is
  // 3 and the result "/a/x". A path without a slash gives npos, and npos + 1 wraps to 0, so the
  // target stands alone.
  const size_t dir_length = target[0] == '/' ? 0 : link_path.rfind('/') + 1;
  return store_path(buf, size, std::string{link_path.substr(0, dir_length)} + target);
}

int os_path_resolve_link(const char* path, char* buf, size_t size) {
  return os_readlink_full(path, buf, size) == 0 ? 0 : store_path(buf, size, path);
}

char* os_realpath(const char* path, char* buf) {
  // realpath may leave a partly resolved path in the buffer when it fails.
  if (realpath(path, buf) == nullptr) buf[0] = '\0';
  return buf;
}

char* os_path_existing_parent(const char* path, char* out) {
  if (store_path(out, PL_MAX_PATH, path) != 0) return sv_store_cut(out, PL_MAX_PATH, "");
  // Drops one last component per round while the path is missing: with just "/a" present, "/a/b/c"
  // becomes "/a/b", then "/a".
  while (access(out, F_OK) != 0 && errno == ENOENT) {
    char* const separator = std::strrchr(out, '/');
    // No component is left to drop: "/x" ends at "/", and a relative "x" at ".".
    if (separator == nullptr || separator == out) return sv_store_cut(out, PL_MAX_PATH, separator == out ? "/" : ".");
    *separator = '\0';
  }
  return out;
}

char* realpath_mt(const char* cwd, const char* path, char* out, size_t size) {
  std::string result = sanitized(cwd);
  const std::string name = sanitized(path);
  // An empty result from text that was not empty means that it was too long; an empty argument is
  // let through.
  if ((result.empty() && *cwd != '\0') || (name.empty() && *path != '\0')) {
    errno = ENAMETOOLONG;
    return nullptr;
  }

  if (name == "..") {
    // Keeps the slash: "/a/b" becomes "/a/". Without any slash the size wraps to 0 and the result
    // is empty.
    result.resize(result.rfind('/') + 1);
  } else if (name.starts_with('/')) {
    result = name;
  } else if (name != ".") {
    // Avoids a double slash: "/a" and "b" give "/a/b", "/" and "b" give "/b".
    result += result.ends_with('/') ? name : '/' + name;
  }
  // Both inputs were copied into strings before this, so out may be the same buffer as either.
  return store_path(out, size, result) == 0 ? out : nullptr;
}

int os_chdir_mt(char* cwd, size_t /*unused*/, const char* path) {
  char target[PL_MAX_PATH];
  if (realpath_mt(cwd, path, target, sizeof target) == nullptr) {
    PL_LOG(LOG2_ERR, "realpath_mt [%s] failed", path);
    return -1;
  }
  if (const int is_dir = os_is_dir(target); is_dir != 1) {
    // os_is_dir answered without failing here, so errno has to be set by hand.
    if (is_dir == 0) errno = ENOTDIR;
    PL_LOG(LOG2_ERR, "dir [%s] is_failed", target);
    return -1;
  }
  // cwd is written last, after the checks. The bound is PL_MAX_PATH, whatever size the caller
  // passes.
  return store_path(cwd, PL_MAX_PATH, target);
}
