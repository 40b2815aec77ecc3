// Lists a local directory. A handle belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"
#include "libpal/os/file_stat.h"

struct os_dir;

/// Flags of a listing, beside OS_DIRENT_LINK_RAW and OS_DIRENT_LINK_RESOLVED.
inline constexpr uint32_t OS_DIR_XATTRS = 0x4;  ///< Fills `xattr_text`.
/// The path reaches the system byte for byte, and no entry that is a link is followed: its type is that of os_lstat.
inline constexpr uint32_t OS_DIR_VERBATIM = 0x8;
/// Spends no system call on an entry whose kind the directory itself tells. Of its status, only `type`, `ino` and the
/// file-type bits of `mode` are filled.
inline constexpr uint32_t OS_DIR_KINDS_ONLY = 0x10;

/// `pattern` is a list of globs separated by '|', or null for every name. Answers null with errno.
[[nodiscard]] os_dir* os_dir_open(const char* path, const char* pattern, uint32_t flags);
/// Lists the directory open as `fd`, which it takes over also when it fails. `path` is what os_dir_get_path answers.
/// Links are read through the descriptor; with OS_DIR_XATTRS, attributes are read by `path`.
[[nodiscard]] os_dir* os_dir_open_fd(int fd, const char* path, const char* pattern, uint32_t flags);
/// Both list with OS_DIRENT_LINK_RAW.
[[nodiscard]] os_dir* os_dir_open_match(const char* path, const char* pattern);
[[nodiscard]] os_dir* os_dir_open_default(const char* path);
int os_dir_close(os_dir* dir);
using os_dir_ptr = pl_owner<os_dir, os_dir_close>;

/// The next entry, "." and ".." included, valid until the next call on the handle. Null with errno 0 is the end; null
/// with another errno is a failure. An entry whose status cannot be read still comes, with its name and type.
os_dirent* os_dir_read(os_dir* dir);

/// A position counts the entries read, also those that the pattern skipped.
int64_t os_dir_tell(const os_dir* dir);
/// A position beyond the end is accepted. Answers 0, or -1 with errno when the directory cannot be read.
int os_dir_seek(os_dir* dir, int64_t position);
const char* os_dir_get_path(const os_dir* dir);

/// Of the regular files that match, removes all but the `keep` whose names sort last. The file at `spare`, when one is
/// given, is counted but never removed. Answers -1 when a removal fails, and, removing nothing, when the listing does.
int os_dir_prune(const char* path, const char* pattern, size_t keep, const char* spare = nullptr);
