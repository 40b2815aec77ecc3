/*
 * Turns a volume path into a directory descriptor and one last name, without following a link on
 * the way. A beneath_entry splits the path and has the parent opened either by openat2 or by a
 * walk of one openat per name, as resolve_way_for chose. Failures leave a negative descriptor and
 * the reason in errno, so errno must be read before other calls change it.
 */
#include "libvfs/drivers/file/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "libpal/os/path_ops.h"
#include "libpal/string/view.h"

#if __has_include(<linux/openat2.h>) && defined(SYS_openat2)
#include <linux/openat2.h>
#define HAS_OPENAT2 1
#endif

namespace {

/// Of every directory on the way.
constexpr int DIR_FLAGS = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Compares whole names: "a/../b" and "a/.." match, "a..b" does not.
bool has_dot_dot(std::string_view path) {
  for (sv_halves rest{.after = path, .found = true}; rest.found;) {
    rest = sv_cut(rest.after, '/');
    if (rest.before == "..") return true;
  }
  return false;
}

std::string_view without_leading_separators(std::string_view path) {
  path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
  return path;
}

int open_beneath(int dir, const char* path) {
#ifdef HAS_OPENAT2
  // Without O_NOFOLLOW, which would open a final link as itself, to fail as no directory: the resolving refuses it.
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  return static_cast<int>(syscall(SYS_openat2, dir, path, &how, sizeof how));
#else
  static_cast<void>(dir);
  static_cast<void>(path);
  return os_fail_with(ENOSYS);
#endif
}

}  // namespace

pinned_entry::pinned_entry(int dir, const char* name, bool follow)
    : fd(openat(dir, name, O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW))) {
  std::snprintf(path, sizeof path, "%.*s/%d", static_cast<int>(DESCRIPTORS_DIR.size()), DESCRIPTORS_DIR.data(),
                fd.get());
}

mode_t pinned_entry::kind() const {
  struct stat status;
  return fstat(fd.get(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

int open_dir_at(int dir, const char* name, int flags) {
  const int opened = openat(dir, name, flags);
  if (opened >= 0 || errno != ENOTDIR || (flags & O_NOFOLLOW) == 0) return opened;

  // What is no directory and what is a link look the same to O_NOFOLLOW. The entry itself tells them apart, whatever
  // becomes of its name meanwhile.
  const pinned_entry entry{dir, name, false};
  switch (entry.usable() ? entry.kind() : 0) {
    // Either the pin or its fstat failed, and errno already says why.
    case 0: return -1;
    case S_IFDIR: return openat(entry.fd.get(), ".", flags & ~O_NOFOLLOW);  // It has become one meanwhile.
    case S_IFLNK: return os_fail_with(ELOOP);
    default: return os_fail_with(ENOTDIR);
  }
}

// Tries a real call on the root, so any failure of it, not just a missing call, selects the walk.
resolve_way resolve_way_for(int root) {
  const unique_fd probe{resolve_openat2(root, ".")};
  return probe ? resolve_way::openat2 : resolve_way::walk;
}

int resolve_walk(int root, std::string_view path) {
  unique_fd dir;
  for (sv_halves rest{.after = path, .found = true}; rest.found;) {
    rest = sv_cut(rest.after, '/');
    const std::string_view name = rest.before;
    if (name.empty() || name == ".") continue;
    if (name == "..") return os_fail_with(EXDEV);
    if (name.size() > NAME_MAX) return os_fail_with(ENAMETOOLONG);

    char component[NAME_MAX + 1];
    component[name.copy(component, NAME_MAX)] = '\0';
    const int next = open_dir_at(dir ? dir.get() : root, component, DIR_FLAGS);
    if (next < 0) return -1;
    // Closes the previous directory only now that the next one has been opened from it.
    dir.reset(next);
  }
  // A path without names, such as "/", gives a duplicate of the root, so the caller can close the
  // result in every case.
  return dir ? dir.release() : fcntl(root, F_DUPFD_CLOEXEC, 0);
}

int resolve_openat2(int root, std::string_view path) {
  // The kernel takes no path of PATH_MAX bytes or more, so a longer one goes in pieces, each beneath the one before.
  unique_fd dir;
  std::string piece;
  for (path = without_leading_separators(path);; path = without_leading_separators(path.substr(piece.size()))) {
    // With a PATH_MAX of 4096, a path of 5000 bytes is cut at the last '/' at or before index
    // 4095, which leaves room for the terminator. Leading separators are gone, so the cut is never
    // 0 and each round advances.
    const size_t cut = path.size() < PATH_MAX ? path.size() : path.rfind('/', PATH_MAX - 1);
    if (cut == std::string_view::npos) return os_fail_with(ENAMETOOLONG);
    piece.assign(path.substr(0, cut));

    const int next = open_beneath(dir ? dir.get() : root, piece.empty() ? "." : piece.c_str());
    if (next < 0) return -1;
    dir.reset(next);
    if (cut == path.size()) return dir.release();
  }
}

beneath_entry::beneath_entry(int root, resolve_way way, const char* path) : dir(-1), name(".") {
  const std::string_view whole = without_leading_separators(path);
  // Checked over the whole path, since the last name is not resolved here and openat2 itself
  // accepts a ".." that stays beneath the root.
  if (has_dot_dot(whole)) {
    errno = EXDEV;
    return;
  }
  const size_t separator = whole.rfind('/');
  const char* const last = separator == std::string_view::npos ? whole.data() : whole.data() + separator + 1;
  // "/a/b" gives the parent "a" and the name "b"; "/a/b/" gives the parent "a/b" and keeps ".".
  if (*last != '\0') name = last;
  if (separator == std::string_view::npos) {
    // Borrowed: `opened` stays empty, so the root is not closed with the entry.
    dir = root;
    return;
  }

  const std::string_view parent = whole.substr(0, separator);
  opened.reset(way == resolve_way::openat2 ? resolve_openat2(root, parent) : resolve_walk(root, parent));
  dir = opened.get();
}
