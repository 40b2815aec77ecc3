// The mount sequence: from a target's text to a directory that is being served. One mount runs at a time.
#pragma once

#include <cstddef>
#include <string>

#include "zbue/fuse/mount_point.h"
#include "zbue/fuse/operations.h"
#include "zbue/mount_dir.h"

struct verr_info;

inline constexpr size_t MYFUSE_ERROR_SIZE = 4096;

/// Mounts a URL or session, and serves it until it is unmounted; nothing of the mount is left then. Answers 0, or -1
/// with the reason in `error`, which holds MYFUSE_ERROR_SIZE bytes.
int myfuse_mount(const char* target, char* error);

/// The second half of myfuse_mount: serves a volume, which stays the caller's, on `dir` as mount_dir_prepare answered
/// it, and as the other query keys of `url` ask.
[[nodiscard]] bool myfuse_serve(vfs_handle* vol, const char* url, const mount_dir& dir, verr_info* err);

/// The options for FUSE: read-only, unless `wanted` holds "rw" and the volume is writable.
std::string myfuse_mount_options(const char* wanted, bool volume_read_only);

/// Whether a mount of this process has ended with bytes that it could not store. A signal handler may ask.
bool myfuse_bytes_lost();

/// As myfuse_remove_mount_point. Answers 0.
int myfuse_unmount();
