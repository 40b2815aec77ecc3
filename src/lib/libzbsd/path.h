// Operations on a path of the server. handles.h says how calls answer.
//
// Where a path travels beside other fields, a tab in it is refused with VERR_BAD_ARGUMENT; so is a tab or a line feed
// in a name that is to be made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/os/volume.h"
#include "libzbsd/handles.h"

int zbsd_cli_stat(zbsd_handle* handle, const char* path, os_file_stat* out);
int zbsd_cli_lstat(zbsd_handle* handle, const char* path, os_file_stat* out);
int zbsd_cli_statfs(zbsd_handle* handle, const char* path, os_volume_info* out);
int zbsd_cli_statvfs(zbsd_handle* handle, const char* path, os_statfs* out);
int zbsd_cli_access(zbsd_handle* handle, const char* path, uint32_t mask);
/// Stores a terminated text and answers its length. A target that does not fit fails with VERR_NAME_TOO_LONG.
int zbsd_cli_readlink(zbsd_handle* handle, const char* path, char* buf, size_t size);

int zbsd_cli_touch(zbsd_handle* handle, const char* path);
int zbsd_cli_mkdir_default(zbsd_handle* handle, const char* path);
int zbsd_cli_mkdir(zbsd_handle* handle, const char* path, uint32_t mode);
int zbsd_cli_mknod(zbsd_handle* handle, const char* path, uint32_t mode, uint64_t device);
int zbsd_cli_mkfifo(zbsd_handle* handle, const char* path, uint32_t mode);
int zbsd_cli_link(zbsd_handle* handle, const char* existing, const char* new_path);
int zbsd_cli_symlink(zbsd_handle* handle, const char* target, const char* link_path);
int zbsd_cli_rename(zbsd_handle* handle, const char* from, const char* to, bool replace);

int zbsd_cli_rmdir(zbsd_handle* handle, const char* path);
int zbsd_cli_rmdir2(zbsd_handle* handle, const char* path, int flag);
int zbsd_cli_remove(zbsd_handle* handle, const char* path);
int zbsd_cli_remove2(zbsd_handle* handle, const char* path, int flag);

int zbsd_cli_truncate(zbsd_handle* handle, const char* path, int64_t length);
int zbsd_cli_chmod(zbsd_handle* handle, const char* path, uint32_t mode);
int zbsd_cli_lchmod(zbsd_handle* handle, const char* path, uint32_t mode);
int zbsd_cli_chown(zbsd_handle* handle, const char* path, uint32_t uid, uint32_t gid);
int zbsd_cli_lchown(zbsd_handle* handle, const char* path, uint32_t uid, uint32_t gid);
int zbsd_cli_utimens(zbsd_handle* handle, const char* path, const os_file_times* times);
int zbsd_cli_lutimens(zbsd_handle* handle, const char* path, const os_file_times* times);

/// Both answer the length. A size of 0 asks for it alone, and a short buffer is VERR_BUFFER_TOO_SMALL.
int zbsd_cli_getxattr(zbsd_handle* handle, const char* path, const char* name, void* buf, size_t size);
int zbsd_cli_listxattr(zbsd_handle* handle, const char* path, char* buf, size_t size);
int zbsd_cli_setxattr(zbsd_handle* handle, const char* path, const char* name, const void* value, size_t len,
                      int flags);
int zbsd_cli_removexattr(zbsd_handle* handle, const char* path, const char* name);

/// The server resolves `path` against `cwd`. A result that does not fit is VERR_NAME_TOO_LONG, and is not stored.
int zbsd_cli_chdir(zbsd_handle* handle, char* cwd, size_t size, const char* path);
int zbsd_cli_realpath(zbsd_handle* handle, const char* cwd, const char* path, char* buf, size_t size);
/// `old_mask` may be null.
int zbsd_cli_umask(zbsd_handle* handle, uint32_t mask, uint32_t* old_mask);

/// What these two mean is the server's business.
int zbsd_cli_path_value(zbsd_handle* handle, const char* path, uint32_t value);
int zbsd_cli_path_op(zbsd_handle* handle, const char* path);

/// Makes a shadow copy of a Windows volume, and stores the root under which it can be read.
int zbsd_cli_vss_mount(zbsd_handle* handle, const char* volume, char (&root)[PL_MAX_PATH]);
int zbsd_cli_vss_umount(zbsd_handle* handle);
