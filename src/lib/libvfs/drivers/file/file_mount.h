// Private: the contexts of the local directory driver.
#pragma once

#include <cstdint>
#include <string>

#include "libpal/os/file.h"
#include "libvfs/driver.h"

struct file_mount {
  std::string root_dir;  ///< Absolute, without links, and ending with '/'.
  verr_info* errp;
  vfs_handle* vol;
  uint32_t read_timeout;  ///< Milliseconds, as is the next.
  uint32_t write_timeout;

  /// Whether the kernel is the caller. It follows links itself; one that we followed could lead back into the mount,
  /// where the only thread that can answer is the one that asks.
  bool serves_kernel() const;
  /// Whether the kernel is the caller, and the host's path is a link.
  bool is_kernels_link(const char* path) const;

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

/// A path of the volume as the host names it. One that cannot be used has left the reason in errno.
struct host_path {
  host_path(const file_mount& mount, const char* path);

  char text[PL_MAX_PATH];
  bool usable;
};

struct file_context {
  const file_mount* mount;
  os_file_ptr file;
};

int vfs_file_ioctl(void* context, vfs_cmd cmd, const vfs_record& record);
