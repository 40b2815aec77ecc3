#include "libpal/os/dir.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libpal/memory/alloc.h"
#include "libpal/os/path_buffer.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/xattr.h"
#include "libpal/string/glob.h"

/// Entries are looked at through the stream's descriptor, which is quicker than by path and survives a rename.
struct os_dir {
  pl_owner<DIR, closedir> stream;
  uint32_t flags;
  os_text pattern;
  os_text path;
  uint64_t dev;
  int64_t position;
  os_text xattr_text;
  os_dirent entry;
};

namespace {

bool has_flag(const os_dir& dir, uint32_t flags) { return (dir.flags & flags) != 0; }

/// Null with errno 0 is the end.
const dirent* next_name(os_dir& dir) {
  errno = 0;
  const dirent* const found = readdir(dir.stream.get());
  if (found != nullptr) ++dir.position;
  return found;
}

bool status_of(const os_dir& dir, const char* name, int at_flags, struct stat* out) {
  return fstatat(dirfd(dir.stream.get()), name, out, at_flags) == 0;
}

std::string full_path(const os_dir& dir, const char* name) {
  const std::string base = dir.path.get();
  return base + (base.ends_with('/') ? "" : "/") + name;
}

void read_status(os_dir& dir, const dirent& found) {
  struct stat status {};
  const bool kind_is_enough = has_flag(dir, OS_DIR_KINDS_ONLY) && found.d_type != DT_UNKNOWN;
  const bool complete = !kind_is_enough && status_of(dir, found.d_name, AT_SYMLINK_NOFOLLOW, &status);
  if (!complete) {
    status.st_mode = DTTOIF(found.d_type);
    status.st_ino = found.d_ino;
  }

  os_dirent& entry = dir.entry;
  os_file_stat_from_posix(&status, &entry.stat);
  if (complete && S_ISDIR(status.st_mode) && status.st_dev != dir.dev) {
    entry.stat.type |= OS_FILE_TYPE_F_LINK;
    sv_store_cut(entry.link_target, sizeof entry.link_target, ".");
  }
  if (S_ISREG(status.st_mode) && status.st_blocks * S_BLKSIZE < status.st_size) {
    entry.stat.type |= OS_FILE_TYPE_F_SPARSE;
  }
}

/// Through the descriptor, so that the target is that of the entry listed even when the path has changed since.
void read_link_target(os_dir& dir) {
  os_dirent& entry = dir.entry;
  char* const target = entry.link_target;
  const ssize_t length = readlinkat(dirfd(dir.stream.get()), entry.name, target, sizeof entry.link_target - 1);
  target[std::max<ssize_t>(length, 0)] = '\0';
  if (length > 0 && target[0] != '/' && !has_flag(dir, OS_DIRENT_LINK_RAW)) {
    sv_store_cut(target, sizeof entry.link_target, full_path(dir, target));
  }
}

void describe_link(os_dir& dir) {
  os_dirent& entry = dir.entry;
  if (has_flag(dir, OS_DIRENT_LINK_RAW | OS_DIRENT_LINK_RESOLVED)) read_link_target(dir);
  if (has_flag(dir, OS_DIR_VERBATIM | OS_DIR_KINDS_ONLY)) return;

  if (struct stat target; status_of(dir, entry.name, 0, &target) && S_ISDIR(target.st_mode)) {
    entry.stat.type = OS_FILE_TYPE_DIR | OS_FILE_TYPE_F_LINK;
  }
}

os_dirent* describe(os_dir& dir, const dirent& found) {
  os_dirent& entry = dir.entry;
  sv_store_cut(entry.name, sizeof entry.name, found.d_name);
  entry.link_target[0] = '\0';
  read_status(dir, found);
  if (S_ISLNK(entry.stat.mode)) describe_link(dir);

  if (has_flag(dir, OS_DIR_XATTRS)) dir.xattr_text.reset(os_get_file_xattr_info(full_path(dir, entry.name).c_str()));
  entry.xattr_text = dir.xattr_text.get();
  return &entry;
}

/// `open` answers the stream.
template <typename Open>
os_dir* open_listing(const char* path, const char* pattern, uint32_t flags, Open open) {
  os_object<os_dir> dir = os_make<os_dir>();
  if (!dir) return nullptr;
  dir->flags = flags;
  dir->pattern.reset(os_strdup(pattern));
  dir->path.reset(os_strdup(path));
  if (!dir->path || (pattern != nullptr && !dir->pattern)) return nullptr;

  dir->stream.reset(open());
  struct stat status;
  if (!dir->stream || fstat(dirfd(dir->stream.get()), &status) != 0) return nullptr;
  dir->dev = status.st_dev;
  return dir.release();
}

os_dir* open_as_it_stands(const char* path, const char* pattern, uint32_t flags) {
  return open_listing(path, pattern, flags, [&] { return opendir(path); });
}

}  // namespace

os_dir* os_dir_open(const char* path, const char* pattern, uint32_t flags) {
  if ((flags & OS_DIR_VERBATIM) != 0) return open_as_it_stands(path, pattern, flags);

  const normalized_path normal{path};
  char resolved[PL_MAX_PATH];
  if (!normal.valid || os_path_resolve_link(normal.text, resolved, sizeof resolved) != 0) return nullptr;
  return open_as_it_stands(resolved, pattern, flags);
}

os_dir* os_dir_open_fd(int fd, const char* path, const char* pattern, uint32_t flags) {
  unique_fd owned{fd};
  return open_listing(path, pattern, flags, [&]() -> DIR* {
    DIR* const stream = fdopendir(owned.get());
    if (stream != nullptr) static_cast<void>(owned.release());
    return stream;
  });
}

os_dir* os_dir_open_match(const char* path, const char* pattern) {
  return os_dir_open(path, pattern, OS_DIRENT_LINK_RAW);
}

os_dir* os_dir_open_default(const char* path) { return os_dir_open_match(path, nullptr); }

int os_dir_close(os_dir* dir) {
  os_delete(dir);
  return 0;
}

os_dirent* os_dir_read(os_dir* dir) {
  while (const dirent* const found = next_name(*dir)) {
    if (!dir->pattern || pl_glob_match_list(found->d_name, dir->pattern.get())) return describe(*dir, *found);
  }
  return nullptr;
}

int64_t os_dir_tell(const os_dir* dir) { return dir->position; }

int os_dir_seek(os_dir* dir, int64_t position) {
  if (position < 0) {
    errno = EINVAL;
    return -1;
  }
  if (position < dir->position) {
    rewinddir(dir->stream.get());
    dir->position = 0;
  }

  errno = 0;
  while (dir->position < position && next_name(*dir) != nullptr) {
  }
  if (dir->position < position && errno != 0) return -1;
  dir->position = position;
  return 0;
}

const char* os_dir_get_path(const os_dir* dir) { return dir->path.get(); }

int os_dir_prune(const char* path, const char* pattern, size_t keep, const char* spare) {
  const os_dir_ptr dir{os_dir_open(path, pattern, OS_DIR_KINDS_ONLY)};
  if (!dir) return -1;

  std::vector<std::string> files;
  while (const os_dirent* const entry = os_dir_read(dir.get())) {
    if (S_ISREG(entry->stat.mode)) files.push_back(full_path(*dir, entry->name));
  }
  if (errno != 0) return -1;

  std::ranges::sort(files);
  files.resize(files.size() - std::min(keep, files.size()));
  int result = 0;
  for (const std::string& file : files) {
    if (spare != nullptr && os_is_same_file(file.c_str(), spare)) continue;
    if (os_unlink(file.c_str()) != 0) result = -1;
  }
  return result;
}
