// Private: the contexts of the local directory driver.
#pragma once

#include <cstdint>
#include <string>

#include "libpal/os/file.h"
#include "libvfs/driver.h"
#include "libvfs/drivers/file/beneath.h"

struct file_mount {
  std::string root_dir;  ///< Absolute, without links, and ending with '/'.
  unique_fd root;        ///< Of `root_dir`, opened at mount. Every path is resolved beneath it.
  resolve_way way;
  verr_info* errp;
  vfs_handle* vol;
  uint32_t read_timeout;  ///< Milliseconds, as is the next.
  uint32_t write_timeout;
  mutable unique_fd descriptors;  ///< Of descriptor_dir(), for the process `descriptors_of`.
  mutable pid_t descriptors_of = 0;

  /// Whether the kernel is the caller. It follows links itself and asks about the entry, so a link that we find at the
  /// end of a path has changed behind the mount; and one that we followed could lead back into the mount, where the
  /// only thread that can answer is the one that asks.
  bool serves_kernel() const;
  /// Whether a link at the end of a path is followed: only for a caller of its own.
  bool follows_final_link() const { return !serves_kernel(); }
  /// AT_SYMLINK_NOFOLLOW while the kernel is the caller, else 0.
  int final_link_flag() const;

  /// The entry at a path of the volume, which must outlive it.
  beneath_entry entry(const char* path) const { return {root.get(), way, path}; }
  /// What stands at the end of the path, pinned. For the kernel a link there is not followed but fails with ELOOP.
  pinned_entry pin(const beneath_entry& at) const;
  /// The directory of this process's descriptors in /proc, in which a pinned entry is opened again by its number, at
  /// less cost than by its whole name. Opened on first use, and again in another process: a daemon is one. Answers -1,
  /// with errno, when there is none. For the one thread that serves the volume: it takes no lock.
  int descriptor_dir() const;

  /// Records errno, and answers -1.
  int fail() const;
  /// Passes on the answer of a call that fails with a negative value.
  template <typename Count>
  Count checked(Count result) const {
    return result < 0 ? fail() : result;
  }
  /// 0 or -1 for the answer of a call that fails with false.
  int status(bool done) const { return done ? 0 : fail(); }
};

struct file_context {
  const file_mount* mount;
  os_file_ptr file;
  std::string path;  ///< As the volume named it at open.
  bool remove_on_close;
};

int vfs_file_ioctl(void* context, vfs_cmd cmd, const vfs_record& record);
/// Removes the file or empty directory at a path of the volume. Answers 0, or -1 with errno.
int vfs_file_remove(const file_mount& mount, const char* path);
