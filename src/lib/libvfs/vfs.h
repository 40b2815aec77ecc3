// The virtual file system: volumes, and their files and directories, whatever stores them.
//
// A routine that fails answers -1 or null, and leaves the reason in the volume's error record until the volume's next
// call. A handle that is not of the kind asked for fails without a record. Any thread may call; the calls of one
// volume run one at a time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "libpal/basic/owner.h"
#include "libvfs/driver.h"

struct zbfile_drv;

/// A volume, an open file or an open directory.
struct vfs_handle;

// The library. Both answer 0, and are for one thread at a time.

/// The first mount calls it. A driver that cannot start ends the process.
int libvfs_init();
int libvfs_exit();

// Volumes.

/// `url` may name a session. `cancel` and `err` may be null; a volume may consult `cancel` for as long as it lives.
[[nodiscard]] vfs_handle* vfs_mount2(const char* url, const net_cancel* cancel, verr_info* err);
[[nodiscard]] vfs_handle* vfs_mount(const char* url, verr_info* err);
/// Mounts a resolved URL with a driver of the caller's choice, which it has started itself.
[[nodiscard]] vfs_handle* vfs_mount_drv(const vfs_drv& drv, const char* url, const net_cancel* cancel, verr_info* err);
/// Closes what is still open. No other thread may be using the volume.
int vfs_umount(vfs_handle* vol);
/// Finishes and closes every open file, as its user's close() would have. Answers the paths of those that could not be
/// stored; each of them is logged.
std::vector<std::string> vfs_close_files(vfs_handle* vol);
/// Whether an open file holds bytes that its write() has taken and the volume has not.
bool vfs_holds_unsaved_bytes(vfs_handle* vol);
using vfs_volume_ptr = pl_owner<vfs_handle, vfs_umount>;

int vfs_statfs(vfs_handle* vol, os_volume_info* out);
/// Whether the driver has a statfs slot.
bool vfs_has_statfs(vfs_handle* vol);
int vfs_get_readonly(vfs_handle* vol, int* out);

/// Tells the volume that it serves the kernel at `dir`. The kernel follows links by itself, so from now on a driver
/// of local files does not.
int vfs_set_mnt_dir(vfs_handle* vol, const char* dir);
/// Null until it is set.
const char* vfs_get_mnt_dir(vfs_handle* vol);

/// A line for each open handle, to be freed with os_free; null when there is none.
[[nodiscard]] char* vfs_openfile_list(vfs_handle* vol);

/// Makes the volume's files the back-end of buffered streams.
int vfs_zbfile_drv_fill(vfs_handle* vol, zbfile_drv* table);

// The error record. Each takes a handle of any kind.

vfs_handle* vfs_get_vol(vfs_handle* handle);
/// Keeps other threads off the volume, so that the record still tells of the holder's own last call.
[[nodiscard]] std::unique_lock<std::recursive_mutex> vfs_hold(vfs_handle* handle);
verrno vfs_get_errcode(vfs_handle* handle);
/// The errno that the kernel is told: the system's own when a system call failed, else the code's.
int vfs_get_errno(vfs_handle* handle);
const char* vfs_get_errstr(vfs_handle* handle);
int vfs_get_error(vfs_handle* handle, verr_info* out);

// Files. One that is opened only to read gets a read-ahead window, and one that is opened only to write a buffer that
// combines writes. Neither shows: pending bytes reach the volume before any handle or name could tell.

[[nodiscard]] vfs_handle* vfs_open(vfs_handle* vol, const char* path, os_file_flags flags);
[[nodiscard]] vfs_handle* vfs_open2(vfs_handle* vol, const char* path, pl_oflags flags, uint32_t mode);
[[nodiscard]] vfs_handle* vfs_wopen(vfs_handle* vol, const char* path, const vfs_wopen_args& args);
/// Both flush and close; the handle is gone also after a failure. Only the volume, which has then taken the handle off
/// its list itself, leaves `unlink` out.
int vfs_close(vfs_handle* file, bool unlink);
int vfs_release(vfs_handle* file);
using vfs_file_ptr = pl_owner<vfs_handle, vfs_release>;

/// With VFS_CURRENT_OFFSET they pass by the buffers.
ssize_t vfs_read(vfs_handle* file, void* data, size_t size, int64_t offset);
ssize_t vfs_write(vfs_handle* file, const void* data, size_t size, int64_t offset);
/// As vfs_write, but the bytes go to `offset` also when the file was opened to append.
ssize_t vfs_write_in_place(vfs_handle* file, const void* data, size_t size, int64_t offset);
/// These always pass by the buffers.
ssize_t vfs_read_raw(vfs_handle* file, void* data, size_t size, int64_t offset);
ssize_t vfs_write_raw(vfs_handle* file, const void* data, size_t size, int64_t offset);
/// The first read or write calls it. A buffer that cannot be had is done without.
int vfs_cache_setup(vfs_handle* file);

/// Answers the pending bytes that it wrote. After a failure, those that are not written stay pending.
ssize_t vfs_flush(vfs_handle* file);
/// Flushes, and has the driver complete what was written. Its answer is the one that a user's close() is owed.
int vfs_finish(vfs_handle* file);
int vfs_fsync(vfs_handle* file);

int64_t vfs_lseek(vfs_handle* file, int64_t offset, int whence);
int vfs_ftruncate(vfs_handle* file, int64_t length);
int vfs_fstat(vfs_handle* file, os_file_stat* out);
int64_t vfs_get_size(vfs_handle* file);
/// `times` is completed as by vfs_times_fill.
int vfs_futime(vfs_handle* file, const os_file_times* times);

/// `kind` is made of OS_FILE_LOCK_ values.
int vfs_flock(vfs_handle* file, uint32_t kind, uint64_t offset, uint64_t length);
int vfs_flock_file(vfs_handle* file, uint32_t kind);
int vfs_funlock(vfs_handle* file, uint64_t offset, uint64_t length);

int vfs_fioctl(vfs_handle* file, vfs_cmd cmd, const vfs_record& record);
int vfs_fctl_text(vfs_handle* file, const char* text, bool flag);
int vfs_fchmod(vfs_handle* file, uint32_t mode);
int vfs_fchown(vfs_handle* file, uint32_t uid, uint32_t gid);
int vfs_set_remove_on_close(vfs_handle* file, bool remove);

// Directories.

[[nodiscard]] vfs_handle* vfs_opendir2(vfs_handle* vol, const char* path, const char* pattern);
[[nodiscard]] vfs_handle* vfs_opendir(vfs_handle* vol, const char* path);
int vfs_closedir(vfs_handle* dir);
using vfs_dir_ptr = pl_owner<vfs_handle, vfs_closedir>;

/// The entry is valid until the next call on `dir`. Null is the end when vfs_get_errcode then answers VERR_OK.
os_dirent* vfs_readdir(vfs_handle* dir);
int vfs_seekdir(vfs_handle* dir, int64_t position);
int64_t vfs_telldir(vfs_handle* dir);
/// 1 when it holds nothing but "." and "..", 0 when it does, -1 when it cannot be listed.
int vfs_dir_is_empty(vfs_handle* vol, const char* path);
