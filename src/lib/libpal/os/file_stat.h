// The status of a file and of a file system, in records that every volume driver can fill.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "libpal/basic/limits.h"
#include "libpal/os/time.h"

struct statvfs;

/// The low byte of a `type`.
inline constexpr uint32_t OS_FILE_TYPE_MASK = 0xff;
inline constexpr uint32_t OS_FILE_TYPE_DIR = 1;
inline constexpr uint32_t OS_FILE_TYPE_FILE = 2;    ///< In a status record, anything but a directory.
inline constexpr uint32_t OS_FILE_TYPE_STREAM = 3;  ///< Only in os_file_info.
inline constexpr uint32_t OS_FILE_TYPE_BLOCK = 5;   ///< Only in os_file_info.

/// The flags of a `type`.
inline constexpr uint32_t OS_FILE_TYPE_F_LINK = 0x100;  ///< A symbolic link; in a listing also a mount point.
inline constexpr uint32_t OS_FILE_TYPE_F_JUNCTION = 0x200;
inline constexpr uint32_t OS_FILE_TYPE_F_SPARSE = 0x400;   ///< Only in listings.
inline constexpr uint32_t OS_FILE_TYPE_F_NO_MODE = 0x800;  ///< The `mode` is not known.

constexpr bool os_file_type_is_dir(uint32_t type) { return (type & OS_FILE_TYPE_MASK) == OS_FILE_TYPE_DIR; }

struct os_file_stat {
  uint32_t type;
  uint32_t mode;  ///< With the file-type bits.
  uint32_t uid;
  uint32_t gid;
  int64_t size;
  os_timespec atime;
  os_timespec mtime;
  os_timespec ctime;  ///< A remote volume puts its creation time here.
  uint64_t nlink;
  uint64_t dev;
  uint64_t rdev;
  uint64_t ino;
  uint64_t reserved;
  uint64_t blksize;
  uint64_t blocks;  ///< Of 512 bytes.
};

/// The fields mean what they do in statvfs.
struct os_statfs {
  uint64_t bsize;
  uint64_t frsize;
  uint64_t blocks;
  uint64_t bfree;
  uint64_t bavail;
  uint64_t files;
  uint64_t ffree;
  uint64_t favail;
  uint64_t fsid;
  uint64_t flag;
  uint64_t namemax;
};

inline constexpr size_t OS_DIRENT_NAME_SIZE = 512;

struct os_dirent {
  os_file_stat stat;
  char* xattr_text;               ///< As os_get_file_xattr_info, or null. Belongs to the listing.
  char link_target[PL_MAX_PATH];  ///< "." for a mount point.
  char name[OS_DIRENT_NAME_SIZE];
};

/// What `link_target` is to hold.
inline constexpr uint32_t OS_DIRENT_LINK_RAW = 0x1;
inline constexpr uint32_t OS_DIRENT_LINK_RESOLVED = 0x2;

/// The times to set. No local operation uses `ctime`.
struct os_file_times {
  os_timespec atime;
  os_timespec mtime;
  os_timespec ctime;
};

/// Slots that name no time: one stands for the moment of the call, the other leaves the time as it is. They are told
/// by `nsec` alone, so a slot that is copied from a request to utimensat keeps its meaning.
inline constexpr os_timespec OS_FILE_TIME_NOW{0, UTIME_NOW};
inline constexpr os_timespec OS_FILE_TIME_OMIT{0, UTIME_OMIT};

constexpr bool os_file_time_is_now(const os_timespec& slot) { return slot.nsec == UTIME_NOW; }
constexpr bool os_file_time_is_omit(const os_timespec& slot) { return slot.nsec == UTIME_OMIT; }

/// A time beyond the host's time_t becomes the nearest one within it.
timespec os_file_time_2_posix(const os_timespec& slot);
/// Leaves `reserved` as it was.
void os_file_stat_from_posix(const struct stat* from, os_file_stat* to);
/// A mode that is not known becomes 0775.
void os_file_stat_2_posix(const os_file_stat* from, struct stat* to);
void os_statfs_2_posix(const os_statfs* from, struct statvfs* to);

/// One system call each, on the path byte for byte. They answer 0, or -1 with errno.
int os_stat(const char* path, os_file_stat* out);
int os_lstat(const char* path, os_file_stat* out);
int os_statvfs(const char* path, os_statfs* out);

/// Follows links.
bool os_is_same_file(const char* a, const char* b);
/// 1 for anything but a directory, 0 for a directory, -1 with errno when there is no status. Follows links.
int os_file_exist(const char* path);
/// 1 for a directory, 0 for anything else, -1 with errno when there is no status. Follows links.
int os_is_dir(const char* path);

/// Describes a normalised path as a listing would, without following a final link. `flags` is one of OS_DIRENT_LINK_,
/// or 0. Leaves `xattr_text` alone.
int os_dirent_stat(const char* path, uint32_t flags, os_dirent* out);
/// Fills `link_target` from the link at `path`, in the form that `flags` asks for.
int os_dirent_read_link(const char* path, uint32_t flags, os_dirent* entry);
