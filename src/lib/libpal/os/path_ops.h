// Operations on a path of the local file system. They answer as the system does: 0 or a count, or -1 with errno.
// Unless a comment says otherwise, the path reaches the system byte for byte.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "libpal/os/file_stat.h"

/// Fails as a system call does: sets errno, and answers -1.
inline int os_fail_with(int eno) {
  errno = eno;
  return -1;
}

int os_access(const char* path, int mask);
char* os_getcwd(char* buf, size_t size);
int os_chdir(const char* path);
FILE* os_fopen(const char* path, const char* mode);
FILE* os_fopen2(const char* path, const char* mode);
/// Answers the previous mask.
mode_t os_umask(mode_t mask);

/// Without `replace`, anything at `to` gives EEXIST. The check and the move are two steps.
int os_rename(const char* from, const char* to, bool replace);
int os_rename2(const char* from, const char* to);
/// Removes a file or an empty directory.
int os_remove(const char* path);
int os_remove2(const char* path, bool unused = false);
int os_unlink(const char* path);
int os_rmdir(const char* path);
int os_rmdir2(const char* path, bool unused = false);

int os_truncate(const char* path, int64_t length);
int os_mknod(const char* path, mode_t mode, uint64_t device);
int os_mkfifo(const char* path, mode_t mode);
int os_symlink(const char* target, const char* link_path);
int os_link(const char* existing, const char* new_path);
int os_chmod(const char* path, mode_t mode);
int os_lchmod(const char* path, mode_t mode);
int os_chown(const char* path, uint32_t uid, uint32_t gid);
int os_lchown(const char* path, uint32_t uid, uint32_t gid);
int os_path_nop(const char* path);

/// A slot of 0 is the start of 1970; OS_FILE_TIME_NOW and OS_FILE_TIME_OMIT are honoured.
int os_utimens(const char* path, const os_file_times* times);
int os_lutimens(const char* path, const os_file_times* times);

/// A directory that is there already counts as made; anything else in the way gives EACCES.
int os_mkdir(const char* path, mode_t mode);
/// The system's own rule: anything in the way gives EEXIST, and no link is followed.
int os_mkdir_new(const char* path, mode_t mode);
/// os_mkdir with mode 0755.
int os_mkdir_default(const char* path);
/// Normalises the path, then makes it and every missing parent.
int os_mkdirs(const char* path);
/// os_mkdirs of what stands before the last separator; -1 when there is none.
int os_mkdir_parent(const char* path);

/// Stores at most `size - 1` bytes and a NUL, and answers their count.
ssize_t os_readlink(const char* path, char* buf, size_t size);
/// The target as a path: a relative one is joined to the link's directory. Answers 0 or -1.
int os_readlink_full(const char* path, char* buf, size_t size);
/// As os_readlink_full, but what is no link is copied. Fails only when the result does not fit.
int os_path_resolve_link(const char* path, char* buf, size_t size);
/// `buf` holds PL_MAX_PATH bytes, and is empty after a failure. Answers `buf`.
char* os_realpath(const char* path, char* buf);
/// The path itself or its nearest ancestor that exists, into PL_MAX_PATH bytes. Answers `out`.
char* os_path_existing_parent(const char* path, char* out);

/// Resolves a path against a working directory of the caller's own, by its sanitised text alone. Answers `out`, or
/// null with ENAMETOOLONG when the result does not fit.
char* realpath_mt(const char* cwd, const char* path, char* out, size_t size);
/// Moves such a working directory, of PL_MAX_PATH bytes. A failure leaves it as it was.
int os_chdir_mt(char* cwd, size_t unused, const char* path);
