/*
 * Converts between the host's stat and statvfs records and the library's own, and answers
 * questions about paths with them. The path calls make their system call first and convert only if
 * it worked, so a failed os_stat, os_lstat or os_statvfs leaves `out` as it was. os_dirent_stat
 * builds on os_lstat and hands a link on to os_dirent_read_link for its target. No state is kept
 * between calls.
 */
#include "libpal/os/file_stat.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <limits>

#include "libpal/os/path_buffer.h"
#include "libpal/os/path_ops.h"

namespace {

os_timespec from_posix(const timespec& time) { return {time.tv_sec, static_cast<uint32_t>(time.tv_nsec)}; }

// An unknown mode is rebuilt from the type alone: a directory becomes 040775, and anything else, a
// link included, a regular file of 0100775.
mode_t posix_mode(const os_file_stat& status) {
  constexpr mode_t ASSUMED_PERMISSIONS = 0775;
  if ((status.type & OS_FILE_TYPE_F_NO_MODE) == 0) return status.mode;
  return (os_file_type_is_dir(status.type) ? S_IFDIR : S_IFREG) | ASSUMED_PERMISSIONS;
}

template <auto Call>
int read_status(const char* path, os_file_stat* out) {
  struct stat status;
  if (Call(path, &status) != 0) return -1;
  os_file_stat_from_posix(&status, out);
  return 0;
}

}  // namespace

timespec os_file_time_2_posix(const os_timespec& slot) {
  using seconds = std::numeric_limits<time_t>;
  timespec time{};
  // Where time_t has 32 bits, 2147483648 becomes 2147483647 instead of wrapping round to a date in
  // the past.
  time.tv_sec = static_cast<time_t>(std::clamp<int64_t>(slot.sec, seconds::min(), seconds::max()));
  // Passed on without a range check, because UTIME_NOW and UTIME_OMIT are no real counts of
  // nanoseconds and must reach utimensat unchanged.
  time.tv_nsec = static_cast<long>(slot.nsec);
  return time;
}

void os_file_stat_from_posix(const struct stat* from, os_file_stat* to) {
  to->type = S_ISDIR(from->st_mode) ? OS_FILE_TYPE_DIR : OS_FILE_TYPE_FILE;
  // stat follows links, so this flag appears only for a record taken from the link itself, as by
  // lstat. The type is then 0x2 | 0x100 = 0x102.
  if (S_ISLNK(from->st_mode)) to->type |= OS_FILE_TYPE_F_LINK;
  to->mode = from->st_mode;
  to->uid = from->st_uid;
  to->gid = from->st_gid;
  to->size = from->st_size;
  to->atime = from_posix(from->st_atim);
  to->mtime = from_posix(from->st_mtim);
  to->ctime = from_posix(from->st_ctim);
  to->nlink = from->st_nlink;
  to->dev = from->st_dev;
  to->rdev = from->st_rdev;
  to->ino = from->st_ino;
  to->blksize = from->st_blksize;
  to->blocks = from->st_blocks;
}

void os_file_stat_2_posix(const os_file_stat* from, struct stat* to) {
  *to = {};
  to->st_mode = posix_mode(*from);
  to->st_uid = from->uid;
  to->st_gid = from->gid;
  to->st_size = from->size;
  to->st_atim = os_file_time_2_posix(from->atime);
  to->st_mtim = os_file_time_2_posix(from->mtime);
  to->st_ctim = os_file_time_2_posix(from->ctime);
  to->st_nlink = from->nlink;
  to->st_dev = from->dev;
  to->st_rdev = from->rdev;
  to->st_ino = from->ino;
  to->st_blksize = static_cast<blksize_t>(from->blksize);
  to->st_blocks = static_cast<blkcnt_t>(from->blocks);
}

void os_statfs_2_posix(const os_statfs* from, struct statvfs* to) {
  *to = {};
  to->f_bsize = from->bsize;
  to->f_frsize = from->frsize;
  to->f_blocks = from->blocks;
  to->f_bfree = from->bfree;
  to->f_bavail = from->bavail;
  to->f_files = from->files;
  to->f_ffree = from->ffree;
  to->f_favail = from->favail;
  to->f_fsid = from->fsid;
  to->f_flag = from->flag;
  to->f_namemax = from->namemax;
}

int os_stat(const char* path, os_file_stat* out) { return read_status<stat>(path, out); }

int os_lstat(const char* path, os_file_stat* out) { return read_status<lstat>(path, out); }

int os_statvfs(const char* path, os_statfs* out) {
  struct statvfs from;
  if (statvfs(path, &from) != 0) return -1;
  *out = {
      .bsize = from.f_bsize,
      .frsize = from.f_frsize,
      .blocks = from.f_blocks,
      .bfree = from.f_bfree,
      .bavail = from.f_bavail,
      .files = from.f_files,
      .ffree = from.f_ffree,
      .favail = from.f_favail,
      .fsid = from.f_fsid,
      .flag = from.f_flag,
      .namemax = from.f_namemax,
  };
  return 0;
}

bool os_is_same_file(const char* a, const char* b) {
  os_file_stat first;
  os_file_stat second;
  // An inode number is unique only within its device, so both must agree. A path that has no
  // status makes the answer false, even when compared with itself.
  return os_stat(a, &first) == 0 && os_stat(b, &second) == 0 && first.dev == second.dev && first.ino == second.ino;
}

int os_file_exist(const char* path) {
  const int is_dir = os_is_dir(path);
  // The error is sorted out first, since 1 - (-1) would give 2.
  return is_dir < 0 ? -1 : 1 - is_dir;
}

int os_is_dir(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) return -1;
  return S_ISDIR(status.st_mode) ? 1 : 0;
}

int os_dirent_stat(const char* path, uint32_t flags, os_dirent* out) {
  normalized_path normal{path};
  // lstat follows a link when a slash comes after its name, so the tail goes before the call.
  if (!normal.valid || os_lstat(path_del_sep_tail(normal.text), &out->stat) != 0) return -1;

  sv_store_cut(out->name, sizeof out->name, path_basename(normal.text));
  out->link_target[0] = '\0';
  // With `flags` of 0 a link still answers 0, and its target stays empty. If the target cannot be
  // read the answer is -1, though `stat` and `name` are already filled.
  return S_ISLNK(out->stat.mode) ? os_dirent_read_link(normal.text, flags, out) : 0;
}

int os_dirent_read_link(const char* path, uint32_t flags, os_dirent* entry) {
  constexpr size_t SIZE = sizeof entry->link_target;
  // The raw form wins when both flags are set. The length that os_readlink answers is reduced to 0
  // here.
  if ((flags & OS_DIRENT_LINK_RAW) != 0) return os_readlink(path, entry->link_target, SIZE) >= 0 ? 0 : -1;
  return (flags & OS_DIRENT_LINK_RESOLVED) != 0 ? os_readlink_full(path, entry->link_target, SIZE) : 0;
}
