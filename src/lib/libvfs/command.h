// The numbered commands that a driver's ioctl slot carries, and their argument records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "libpal/os/file_stat.h"
#include "libpal/os/volume.h"

/// Each with its record. A command answers 0 unless its record says otherwise, and -1 for a failure.
enum vfs_cmd : uint32_t {
  VFS_CMD_ACTIVE_TIME = 1,   ///< vfs_time_record
  VFS_CMD_NEED_REMOUNT = 2,  ///< vfs_int_record
  VFS_CMD_STATVFS = 3,       ///< vfs_statvfs_record
  VFS_CMD_GETCWD = 4,        ///< vfs_buffer_record
  VFS_CMD_SETCWD = 5,        ///< vfs_path_record, whose text is not joined to the root
  VFS_CMD_OS_TYPE = 6,       ///< vfs_int_record
  VFS_CMD_VOLUME_INFO = 7,   ///< vfs_volume_info_record
  VFS_CMD_UMASK = 8,         ///< vfs_umask_record

  VFS_CMD_ACCESS = 30,         ///< vfs_value_record: the mask
  VFS_CMD_TOUCH = 31,          ///< vfs_path_record
  VFS_CMD_MKDIR_DEFAULT = 32,  ///< vfs_path_record
  VFS_CMD_MKDIR = 33,          ///< vfs_value_record: the mode
  VFS_CMD_MKNOD = 34,          ///< vfs_mknod_record
  VFS_CMD_MKFIFO = 35,         ///< vfs_value_record: the mode
  VFS_CMD_LINK = 36,           ///< vfs_link_record
  VFS_CMD_SYMLINK = 37,        ///< vfs_symlink_record

  VFS_CMD_RMDIR = 40,     ///< vfs_path_record
  VFS_CMD_UNLINK = 41,    ///< vfs_path_record
  VFS_CMD_RENAME = 42,    ///< vfs_rename_record
  VFS_CMD_READLINK = 43,  ///< vfs_read_record; stores a terminated text, and answers its length
  VFS_CMD_STAT = 44,      ///< vfs_stat_record
  VFS_CMD_LSTAT = 45,     ///< vfs_stat_record
  VFS_CMD_RMDIR2 = 46,    ///< vfs_flag_record
  VFS_CMD_REMOVE2 = 47,   ///< vfs_flag_record

  VFS_CMD_PATH_VALUE = 50,  ///< vfs_value_record
  VFS_CMD_TRUNCATE = 51,    ///< vfs_truncate_record
  VFS_CMD_CHMOD = 52,       ///< vfs_value_record: the mode
  VFS_CMD_LCHMOD = 53,      ///< vfs_value_record: the mode
  VFS_CMD_CHOWN = 54,       ///< vfs_owner_record
  VFS_CMD_LCHOWN = 55,      ///< vfs_owner_record
  VFS_CMD_UTIMENS = 56,     ///< vfs_times_record
  VFS_CMD_LUTIMENS = 57,    ///< vfs_times_record
  VFS_CMD_ENTRY_INFO = 58,  ///< vfs_entry_record
  VFS_CMD_CHDIR = 59,       ///< vfs_chdir_record
  VFS_CMD_REALPATH = 60,    ///< vfs_realpath_record

  // The two readers answer the length. A size of 0 asks for it alone; a short buffer is VERR_BUFFER_TOO_SMALL.
  VFS_CMD_GETXATTR = 70,     ///< vfs_getxattr_record
  VFS_CMD_SETXATTR = 71,     ///< vfs_setxattr_record
  VFS_CMD_REMOVEXATTR = 72,  ///< vfs_removexattr_record
  VFS_CMD_LISTXATTR = 73,    ///< vfs_read_record

  VFS_CMD_FCTL_TEXT = 100,        ///< vfs_fctl_text_record
  VFS_CMD_FCHMOD = 101,           ///< vfs_fchmod_record
  VFS_CMD_FCHOWN = 102,           ///< vfs_fchown_record
  VFS_CMD_REMOVE_ON_CLOSE = 103,  ///< vfs_remove_on_close_record
};

/// Such a command is given a file's context, and every other the mount's.
constexpr bool vfs_cmd_is_per_file(vfs_cmd cmd) { return cmd >= VFS_CMD_FCTL_TEXT && cmd <= VFS_CMD_REMOVE_ON_CLOSE; }

/// What VFS_CMD_OS_TYPE answers.
inline constexpr int VFS_OS_WINDOWS = 1;
inline constexpr int VFS_OS_LINUX = 2;

// A member named `path` or `new_path` is relative to the volume. Every other text reaches its system as it is.

struct vfs_time_record {
  uint64_t* ms;  ///< os_mono_ms of the last activity.
};
struct vfs_int_record {
  int* out;
};
struct vfs_buffer_record {
  char* buf;
  size_t size;
};
struct vfs_umask_record {
  uint32_t mask;
  uint32_t* old_mask;  ///< May be null.
};
struct vfs_path_record {
  const char* path;
};
struct vfs_value_record {
  const char* path;
  uint32_t value;
};
struct vfs_flag_record {
  const char* path;
  bool flag;
};
struct vfs_statvfs_record {
  const char* path;
  os_statfs* out;
};
struct vfs_volume_info_record {
  const char* path;
  os_volume_info* out;
};
struct vfs_stat_record {
  const char* path;
  os_file_stat* out;
};
struct vfs_mknod_record {
  const char* path;
  uint32_t mode;
  uint64_t device;
};
struct vfs_link_record {
  const char* path;  ///< The existing name.
  const char* new_path;
};
struct vfs_symlink_record {
  const char* target;
  const char* path;  ///< The link.
};
struct vfs_rename_record {
  const char* path;
  const char* new_path;
  bool replace;
};
struct vfs_read_record {
  const char* path;
  char* buf;
  size_t size;
};
struct vfs_truncate_record {
  const char* path;
  int64_t length;
};
struct vfs_owner_record {
  const char* path;
  uint32_t uid;
  uint32_t gid;
};
struct vfs_times_record {
  const char* path;
  const os_file_times* times;  ///< Three real times: never OS_FILE_TIME_NOW or OS_FILE_TIME_OMIT.
};
struct vfs_entry_record {
  const char* host_path;
  uint32_t flags;
  os_dirent* out;
};
struct vfs_chdir_record {
  char* cwd;
  const char* target;
  size_t size;  ///< Of `cwd`.
};
struct vfs_realpath_record {
  const char* cwd;
  const char* target;
  char* buf;
  size_t size;
};
struct vfs_getxattr_record {
  const char* path;
  const char* name;
  void* buf;
  size_t size;
};
struct vfs_setxattr_record {
  const char* path;
  const char* name;
  const void* value;
  size_t size;
  int flags;  ///< One of OS_XATTR_.
};
struct vfs_removexattr_record {
  const char* path;
  const char* name;
};
struct vfs_fctl_text_record {
  const char* text;
  bool flag;
};
struct vfs_fchmod_record {
  uint32_t mode;
};
struct vfs_fchown_record {
  uint32_t uid;
  uint32_t gid;
};
struct vfs_remove_on_close_record {
  bool remove;
};

/// A driver takes out the record of its command: `std::get<vfs_stat_record>(record)`.
using vfs_record =
    std::variant<vfs_time_record, vfs_int_record, vfs_buffer_record, vfs_umask_record, vfs_path_record,
                 vfs_value_record, vfs_flag_record, vfs_statvfs_record, vfs_volume_info_record, vfs_stat_record,
                 vfs_mknod_record, vfs_link_record, vfs_symlink_record, vfs_rename_record, vfs_read_record,
                 vfs_truncate_record, vfs_owner_record, vfs_times_record, vfs_entry_record, vfs_chdir_record,
                 vfs_realpath_record, vfs_getxattr_record, vfs_setxattr_record, vfs_removexattr_record,
                 vfs_fctl_text_record, vfs_fchmod_record, vfs_fchown_record, vfs_remove_on_close_record>;

/// The record's `path`; null when it has none.
const char* vfs_record_path(const vfs_record& record);
