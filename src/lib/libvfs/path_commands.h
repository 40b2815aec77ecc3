// One routine for each command on a volume. They fail as those of vfs.h do, and answer as command.h says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libvfs/vfs.h"

/// Both answer 0 when the driver does not know, and all ones for a bad handle.
uint64_t vfs_get_active_time(vfs_handle* vol);
int vfs_get_need_remount(vfs_handle* vol);

int vfs_statvfs(vfs_handle* vol, const char* path, os_statfs* out);
int vfs_volume_info(vfs_handle* vol, const char* path, os_volume_info* out);
int vfs_get_os_type(vfs_handle* vol, int* out);
int vfs_umask(vfs_handle* vol, uint32_t mask, uint32_t* old_mask);

/// These work on the driver's own paths, which are not joined to the volume's root.
int vfs_getcwd(vfs_handle* vol, char* buf, size_t size);
int vfs_setcwd(vfs_handle* vol, const char* path);
int vfs_chdir(vfs_handle* vol, char* cwd, const char* path, size_t size);
int vfs_realpath(vfs_handle* vol, const char* cwd, const char* path, char* buf, size_t size);
int vfs_entry_info(vfs_handle* vol, const char* path, uint32_t flags, os_dirent* out);

int vfs_touch(vfs_handle* vol, const char* path);
int vfs_mkdir_default(vfs_handle* vol, const char* path);
int vfs_mkdir(vfs_handle* vol, const char* path, uint32_t mode);
int vfs_mknod(vfs_handle* vol, const char* path, uint32_t mode, uint64_t device);
int vfs_mkfifo(vfs_handle* vol, const char* path, uint32_t mode);
int vfs_link(vfs_handle* vol, const char* existing, const char* new_path);
/// Refused until vfs_set_mnt_dir has been called.
int vfs_symlink(vfs_handle* vol, const char* target, const char* link_path);

int vfs_rmdir(vfs_handle* vol, const char* path);
int vfs_rmdir2(vfs_handle* vol, const char* path, bool flag);
int vfs_unlink(vfs_handle* vol, const char* path);
int vfs_remove2(vfs_handle* vol, const char* path, bool flag);
int vfs_rename(vfs_handle* vol, const char* from, const char* to, bool replace);

int vfs_access(vfs_handle* vol, const char* path, uint32_t mask);
int vfs_readlink(vfs_handle* vol, const char* path, char* buf, size_t size);
int vfs_stat(vfs_handle* vol, const char* path, os_file_stat* out);
int vfs_lstat(vfs_handle* vol, const char* path, os_file_stat* out);
int vfs_get_mode(vfs_handle* vol, const char* path, uint32_t* mode);

int vfs_path_value(vfs_handle* vol, const char* path, uint32_t value);
int vfs_truncate(vfs_handle* vol, const char* path, int64_t length);
int vfs_chmod(vfs_handle* vol, const char* path, uint32_t mode);
int vfs_lchmod(vfs_handle* vol, const char* path, uint32_t mode);
int vfs_chown(vfs_handle* vol, const char* path, uint32_t uid, uint32_t gid);
int vfs_lchown(vfs_handle* vol, const char* path, uint32_t uid, uint32_t gid);
/// `times` is completed as by vfs_times_fill.
int vfs_utimens(vfs_handle* vol, const char* path, const os_file_times* times);
int vfs_lutimens(vfs_handle* vol, const char* path, const os_file_times* times);

/// Whose status vfs_times_fill reads: the handle's, the path's, or that of a link at the path.
enum class vfs_times_of { file, path, link };

/// Gives a driver three real times in `out`, which it answers; null when the status cannot be read. A slot of
/// OS_FILE_TIME_OMIT takes the time that the file has, and one of OS_FILE_TIME_NOW the clock's, as all do when `times`
/// is null. A time of 0 is the start of 1970.
const os_file_times* vfs_times_fill(vfs_times_of kind, vfs_handle* handle, const char* path, const os_file_times* times,
                                    os_file_times* out);

int vfs_getxattr(vfs_handle* vol, const char* path, const char* name, void* buf, size_t size);
int vfs_setxattr(vfs_handle* vol, const char* path, const char* name, const void* value, size_t size, int flags);
int vfs_removexattr(vfs_handle* vol, const char* path, const char* name);
int vfs_listxattr(vfs_handle* vol, const char* path, char* buf, size_t size);
