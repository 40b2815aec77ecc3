// The mount table of this process, read in a way that a signal handler may use.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "libpal/basic/limits.h"

struct os_mount_entry {
  uint64_t id;      ///< Unique among the mounts of the moment; a later mount may be given it again.
  uint64_t parent;  ///< The id of the mount that this one was mounted on.
  dev_t dev;        ///< Of the mounted file system.
  bool at_path;     ///< Whether it is mounted on the path that the scan was given.
  char type[32];    ///< The file system's type, such as "tmpfs" or "fuse"; cut where it is longer.
};

using os_mount_visit = void (*)(const os_mount_entry& entry, void* user);

/// Calls `visit` for each mount, in the table's order, in which a mount comes after the one that it covers.
/// `escaped_path` is a path as the table writes it (os_mount_path_escape). Allocates nothing and takes no lock, so a
/// signal handler may call it. Answers false when the table could not be read to its end.
bool os_mount_table_scan(const char* escaped_path, os_mount_visit visit, void* user);

/// Room for any path of PL_MAX_PATH bytes as the table writes it, each byte escaped at worst into four.
inline constexpr size_t OS_MOUNT_PATH_ESCAPED_SIZE = 4 * PL_MAX_PATH;

/// Writes `path` into `out`, of `size` bytes, as the mount table writes it. False when it does not fit.
bool os_mount_path_escape(const char* path, char* out, size_t size);
