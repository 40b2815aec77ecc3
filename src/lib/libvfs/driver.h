// What a volume driver implements. Each exports one constant table, which is listed in registry.cpp.
//
// Threads: the core holds the volume's lock around every slot, so the slots of one volume never run at the same time,
// and the error record is theirs while they run.
//
// Failures: the core clears the record before each slot. A slot that fails fills it, and answers -1 or null; a failure
// that leaves it clear becomes an I/O error. An empty slot fails with "Not supported.".
//
// Paths are relative to the volume, whose root is "/", and are data: no byte of them has a special meaning but '/'.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "libpal/basic/limits.h"
#include "libpal/basic/verr.h"
#include "libpal/os/file_flags.h"
#include "libvfs/command.h"

struct net_cancel;
struct parsed_url;
struct vfs_handle;

enum vfs_drv_id : uint32_t { VFS_DRV_FILE = 1, VFS_DRV_ZBSD = 2, VFS_DRV_FTP = 3, VFS_DRV_PHYSFS = 4 };

/// In place of an offset: the file's current position.
inline constexpr int64_t VFS_CURRENT_OFFSET = -1;

/// The arguments of a wide open.
struct vfs_wopen_args {
  uint32_t access;  ///< OS_ACCESS_ bits.
  uint32_t share;
  const void* security;
  uint32_t disposition;
  uint32_t attributes;
  uintptr_t template_handle;
};

/// `mount`, `file` and `dir` are the driver's own contexts, as its mount and open slots answered them.
struct vfs_drv {
  vfs_drv_id type;
  const char* name;

  /// Once for the process; each may be empty. They answer 0 for success.
  int (*init)();
  int (*exit)();

  /// 0 when the driver serves the URL.
  int (*probe)(const char* url);
  /// `err` stays the volume's error record for the life of the mount. `cancel` may be null.
  void* (*mount)(const char* url, const net_cancel* cancel, verr_info* err, vfs_handle* vol);
  /// Everything that was open has been closed.
  int (*umount)(void* mount);
  /// Also the heartbeat's probe, which is skipped when the slot is empty.
  int (*statfs)(void* mount, os_volume_info* out);
  int (*get_readonly)(void* mount, int* out);

  void* (*open)(void* mount, const char* path, os_file_flags flags);
  void* (*wopen)(void* mount, const char* path, const vfs_wopen_args& args);
  /// The kernel keeps O_TRUNC of an existing file to itself: it opens, and then sends VFS_CMD_TRUNCATE for the path.
  void* (*open2)(void* mount, const char* path, pl_oflags flags, uint32_t mode);
  /// Frees the context also when it fails. The kernel does not hear of that failure: see `finish`.
  int (*close)(void* file);
  /// Answers fewer bytes than asked only at the end of the file.
  ssize_t (*read)(void* file, void* data, size_t size, int64_t offset);
  /// Answers -1 only when no byte is known to be stored. After a short count the core offers just the rest.
  ssize_t (*write)(void* file, const void* data, size_t size, int64_t offset);
  /// A user is closing a descriptor of a writable file: complete what was written, and report what went wrong. That
  /// happens for every duplicate of the descriptor, so it may come before the first write, and more writes may follow.
  /// Empty when a write's own answer is final.
  int (*finish)(void* file);
  int (*fsync)(void* file);
  int64_t (*lseek)(void* file, int64_t offset, int whence);
  /// The core also asks it, once for a handle, to learn by `dev` and `ino` whether two open handles are of one file.
  int (*fstat)(void* file, os_file_stat* out);
  int (*ftruncate)(void* file, int64_t length);
  int (*futime)(void* file, const os_file_times* times);
  int (*flock)(void* file, uint32_t kind, uint64_t offset, uint64_t length);

  /// `pattern` may be null.
  void* (*opendir)(void* mount, const char* path, const char* pattern);
  /// The entry belongs to the context until its next call. Null is the end when the error record stays clear.
  os_dirent* (*readdir)(void* dir);
  int (*seekdir)(void* dir, int64_t position);
  /// The position of the next entry: 0 at the start, and never 0 after an entry.
  int64_t (*telldir)(void* dir);
  /// Frees the context also when it fails.
  int (*closedir)(void* dir);

  /// `context` is a file's for the commands of vfs_cmd_is_per_file, and else the mount's.
  int (*ioctl)(void* context, vfs_cmd cmd, const vfs_record& record);

  /// The system beneath reads ahead by itself, so a read-ahead window would only copy every byte once more: its files
  /// get one only when the URL asks for it.
  bool reads_ahead;
};

/// Joins a volume's path to the driver's root, byte for byte, with one '/' between them. When the result does not fit,
/// it answers false with VERR_NAME_TOO_LONG in `err`.
[[nodiscard]] bool vfs_join_path(char (&out)[PL_MAX_PATH], const char* root, const char* path, verr_info* err);

/// Whether a URL of a local path names one on this machine: with no host, or with "localhost". When it names another,
/// answers false with the reason in `err`.
[[nodiscard]] bool vfs_url_is_local(const parsed_url& url, verr_info* err);
