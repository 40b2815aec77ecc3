/*
 * Packs operations on paths and on the volume into records and sends them through the driver's
 * ioctl slot. The choice of helper matters: `query` goes straight to the driver, `command` first
 * settles the pending bytes of the path, and `capability_command` also forgets what open files
 * remember about missing capabilities. The helpers lock the volume themselves, and callers often
 * hold it already, which works because the lock is recursive. Times are completed by
 * vfs_times_fill before they are sent.
 */
#include "libvfs/path_commands.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "libpal/basic/log.h"
#include "libvfs/coherence.h"
#include "libvfs/handle.h"

namespace {

/// The kernel asks for it before every write, since a write must take it away.
constexpr std::string_view CAPABILITY_XATTR = "security.capability";

/// For a command that can neither see pending bytes nor be undone by them.
int query(vfs_handle* handle, vfs_cmd cmd, const vfs_record& record) {
  const vfs_locked<vfs_volume> vol{handle};
  // A handle that is not a live volume gives -1 with no error code, as there is no volume to
  // record it in.
  return vol ? vol->call(&vfs_drv::ioctl, vol->drv_ctx, cmd, record) : -1;
}

int command(vfs_handle* handle, vfs_cmd cmd, const vfs_record& record) {
  const vfs_locked<vfs_volume> vol{handle};
  // The lock stays held from here through the query, so no write through another handle can slip
  // in between settling and the command.
  if (!vol || !vfs_settle_path(*vol, vfs_record_path(record))) return -1;
  return query(handle, cmd, record);
}

/// For a command after which a path may have capabilities that it did not have.
int capability_command(vfs_handle* handle, vfs_cmd cmd, const vfs_record& record) {
  const vfs_locked<vfs_volume> vol{handle};
  if (!vol) return -1;
  // Clears the mark on every open file, not just those of the path, since a link or a rename can
  // bring capabilities to another name. It happens before the command; should that fail, the only
  // cost is one more question to the volume.
  for (vfs_file* file : vol->files) file->capability_absence = VERR_OK;
  return command(handle, cmd, record);
}

/// While a file is open for writing, the volume is asked only until it has said that there are none.
int get_capabilities(vfs_volume& vol, const vfs_getxattr_record& record) {
  // Matches by the current name, which vfs_follow_rename has to keep up to date. A file open only
  // for reading is passed over, and its lookups go to the volume each time.
  const auto found = std::ranges::find_if(
      vol.files, [&](const vfs_file* file) { return file->writable() && file->path == record.path; });
  vfs_file* const writer = found != vol.files.end() ? *found : nullptr;
  // Fails with the code the volume gave the first time, so a caller cannot tell the remembered
  // answer from a fresh one.
  if (writer != nullptr && writer->capability_absence != VERR_OK) return vol.fail(writer->capability_absence);

  const int length = query(&vol, VFS_CMD_GETXATTR, record);
  if (length < 0 && writer != nullptr) {
    const int eno = vfs_get_errno(&vol);
    // Only answers meaning "none" or "not supported" are remembered. After ENODATA the next lookup
    // stops at the check above without reaching the driver; another error, such as a lost
    // connection, leaves the mark alone and the volume is asked again. The stored value is the
    // volume's own code, not the errno, because `fail` takes the former.
    if (eno == ENODATA || eno == EOPNOTSUPP || eno == ENOSYS) writer->capability_absence = vol.err.code;
  }
  return length;
}

int set_times(vfs_handle* vol, vfs_times_of kind, vfs_cmd cmd, const char* path, const os_file_times* times) {
  // Spans reading the omitted times and writing them back, so that no other thread changes them in
  // between.
  const auto hold = vfs_hold(vol);
  os_file_times filled;
  if (vfs_times_fill(kind, vol, path, times, &filled) == nullptr) return -1;
  // The record points to the local `filled`, so it is good only for the length of this call.
  return command(vol, cmd, vfs_times_record{path, &filled});
}

int read_status(vfs_times_of kind, vfs_handle* handle, const char* path, os_file_stat* out) {
  // An open file is asked through its handle; the path is not used and may be null, as it is from
  // vfs_futime.
  if (kind == vfs_times_of::file) return vfs_fstat(handle, out);
  // A link is asked about itself, not its target, or the target's times would be written to the
  // link.
  return kind == vfs_times_of::link ? vfs_lstat(handle, path, out) : vfs_stat(handle, path, out);
}

}  // namespace

uint64_t vfs_get_active_time(vfs_handle* vol) {
  // The temporary lock ends with this condition, and the query locks again. A bad handle answers
  // UINT64_MAX, while a driver that fails without writing a value leaves 0.
  if (!vfs_locked<vfs_volume>{vol}) return UINT64_MAX;
  uint64_t ms = 0;
  query(vol, VFS_CMD_ACTIVE_TIME, vfs_time_record{&ms});
  return ms;
}

int vfs_get_need_remount(vfs_handle* vol) {
  if (!vfs_locked<vfs_volume>{vol}) return -1;
  int needed = 0;
  // The result is ignored on purpose of the default: a driver that does not know the command
  // leaves 0, meaning no remount is needed.
  query(vol, VFS_CMD_NEED_REMOUNT, vfs_int_record{&needed});
  return needed;
}

int vfs_statvfs(vfs_handle* vol, const char* path, os_statfs* out) {
  // Open files are not settled first, so bytes still pending may be absent from these figures.
  return query(vol, VFS_CMD_STATVFS, vfs_statvfs_record{path, out});
}

int vfs_volume_info(vfs_handle* vol, const char* path, os_volume_info* out) {
  return query(vol, VFS_CMD_VOLUME_INFO, vfs_volume_info_record{path, out});
}

int vfs_get_os_type(vfs_handle* vol, int* out) { return query(vol, VFS_CMD_OS_TYPE, vfs_int_record{out}); }

int vfs_umask(vfs_handle* vol, uint32_t mask, uint32_t* old_mask) {
  return query(vol, VFS_CMD_UMASK, vfs_umask_record{mask, old_mask});
}

int vfs_getcwd(vfs_handle* vol, char* buf, size_t size) {
  return query(vol, VFS_CMD_GETCWD, vfs_buffer_record{buf, size});
}

int vfs_setcwd(vfs_handle* vol, const char* path) { return query(vol, VFS_CMD_SETCWD, vfs_path_record{path}); }

int vfs_chdir(vfs_handle* vol, char* cwd, const char* path, size_t size) {
  return query(vol, VFS_CMD_CHDIR, vfs_chdir_record{cwd, path, size});
}

int vfs_realpath(vfs_handle* vol, const char* cwd, const char* path, char* buf, size_t size) {
  return query(vol, VFS_CMD_REALPATH, vfs_realpath_record{cwd, path, buf, size});
}

int vfs_entry_info(vfs_handle* vol, const char* path, uint32_t flags, os_dirent* out) {
  // Settled first, so that the entry reflects bytes written through open files.
  return command(vol, VFS_CMD_ENTRY_INFO, vfs_entry_record{path, flags, out});
}

int vfs_touch(vfs_handle* vol, const char* path) { return command(vol, VFS_CMD_TOUCH, vfs_path_record{path}); }

int vfs_mkdir_default(vfs_handle* vol, const char* path) {
  return command(vol, VFS_CMD_MKDIR_DEFAULT, vfs_path_record{path});
}

int vfs_mkdir(vfs_handle* vol, const char* path, uint32_t mode) {
  return command(vol, VFS_CMD_MKDIR, vfs_value_record{path, mode});
}

int vfs_mknod(vfs_handle* vol, const char* path, uint32_t mode, uint64_t device) {
  return command(vol, VFS_CMD_MKNOD, vfs_mknod_record{path, mode, device});
}

int vfs_mkfifo(vfs_handle* vol, const char* path, uint32_t mode) {
  return command(vol, VFS_CMD_MKFIFO, vfs_value_record{path, mode});
}

int vfs_link(vfs_handle* vol, const char* existing, const char* new_path) {
  // The new name leads to the same file and so brings its capabilities along.
  return capability_command(vol, VFS_CMD_LINK, vfs_link_record{existing, new_path});
}

int vfs_symlink(vfs_handle* vol_handle, const char* target, const char* link_path) {
  const vfs_locked<vfs_volume> vol{vol_handle};
  if (!vol) return -1;
  // Refused before the driver is asked, and reported as a wrong order of calls rather than as a
  // bad argument.
  if (!vol->mnt_dir) {
    PL_LOG(LOG2_ERR, "error:mnt_dir not set\n");
    return vol->fail(VERR_BAD_CALL_ORDER);
  }
  return command(vol_handle, VFS_CMD_SYMLINK, vfs_symlink_record{target, link_path});
}

int vfs_rmdir(vfs_handle* vol, const char* path) { return command(vol, VFS_CMD_RMDIR, vfs_path_record{path}); }

int vfs_rmdir2(vfs_handle* vol, const char* path, bool flag) {
  return command(vol, VFS_CMD_RMDIR2, vfs_flag_record{path, flag});
}

int vfs_unlink(vfs_handle* vol, const char* path) { return command(vol, VFS_CMD_UNLINK, vfs_path_record{path}); }

int vfs_remove2(vfs_handle* vol, const char* path, bool flag) {
  return command(vol, VFS_CMD_REMOVE2, vfs_flag_record{path, flag});
}

int vfs_rename(vfs_handle* vol_handle, const char* from, const char* to, bool replace) {
  const vfs_locked<vfs_volume> vol{vol_handle};
  // The outer lock covers the rename and the update of the names, so no other thread sees open
  // files under names that no longer hold.
  if (!vol || capability_command(vol_handle, VFS_CMD_RENAME, vfs_rename_record{from, to, replace}) < 0) return -1;
  // Runs only after success. With a file open at "/a" that is renamed to "/b", the record must say
  // "/b", or get_capabilities would no longer find its writer.
  vfs_follow_rename(*vol, from, to);
  return 0;
}

int vfs_access(vfs_handle* vol, const char* path, uint32_t mask) {
  return query(vol, VFS_CMD_ACCESS, vfs_value_record{path, mask});
}

int vfs_readlink(vfs_handle* vol, const char* path, char* buf, size_t size) {
  return query(vol, VFS_CMD_READLINK, vfs_read_record{path, buf, size});
}

int vfs_stat(vfs_handle* vol, const char* path, os_file_stat* out) {
  // Goes through `command`, since a size taken before pending bytes are written would be too
  // small.
  return command(vol, VFS_CMD_STAT, vfs_stat_record{path, out});
}

int vfs_lstat(vfs_handle* vol, const char* path, os_file_stat* out) {
  return command(vol, VFS_CMD_LSTAT, vfs_stat_record{path, out});
}

int vfs_get_mode(vfs_handle* vol, const char* path, uint32_t* mode) {
  os_file_stat status{};
  // On failure `mode` is left untouched.
  if (vfs_stat(vol, path, &status) < 0) return -1;
  *mode = status.mode;
  return 0;
}

int vfs_path_value(vfs_handle* vol, const char* path, uint32_t value) {
  return command(vol, VFS_CMD_PATH_VALUE, vfs_value_record{path, value});
}

int vfs_truncate(vfs_handle* vol_handle, const char* path, int64_t length) {
  const vfs_locked<vfs_volume> vol{vol_handle};
  if (!vol) return -1;
  // Takes in the whole volume because a file may be open under another name than this path. The
  // lock is held until the truncation is done, so windows cannot be filled again with the old
  // contents.
  vfs_drop_all_windows(*vol);
  return command(vol_handle, VFS_CMD_TRUNCATE, vfs_truncate_record{path, length});
}

int vfs_chmod(vfs_handle* vol, const char* path, uint32_t mode) {
  return command(vol, VFS_CMD_CHMOD, vfs_value_record{path, mode});
}

int vfs_lchmod(vfs_handle* vol, const char* path, uint32_t mode) {
  return command(vol, VFS_CMD_LCHMOD, vfs_value_record{path, mode});
}

int vfs_chown(vfs_handle* vol, const char* path, uint32_t uid, uint32_t gid) {
  return command(vol, VFS_CMD_CHOWN, vfs_owner_record{path, uid, gid});
}

int vfs_lchown(vfs_handle* vol, const char* path, uint32_t uid, uint32_t gid) {
  return command(vol, VFS_CMD_LCHOWN, vfs_owner_record{path, uid, gid});
}

int vfs_utimens(vfs_handle* vol, const char* path, const os_file_times* times) {
  // The kind and the command have to agree: this pair follows a link, and the pair in vfs_lutimens
  // does not.
  return set_times(vol, vfs_times_of::path, VFS_CMD_UTIMENS, path, times);
}

int vfs_lutimens(vfs_handle* vol, const char* path, const os_file_times* times) {
  return set_times(vol, vfs_times_of::link, VFS_CMD_LUTIMENS, path, times);
}

// Answers `out` with all three times made definite, or null when a time to be kept could not be
// read. Null `times` means now for all three.
const os_file_times* vfs_times_fill(vfs_times_of kind, vfs_handle* handle, const char* path, const os_file_times* times,
                                    os_file_times* out) {
  *out = times != nullptr ? *times : os_file_times{OS_FILE_TIME_NOW, OS_FILE_TIME_NOW, OS_FILE_TIME_NOW};

  os_file_stat status{};
  const bool keeps_one = std::ranges::any_of(std::array{out->atime, out->mtime, out->ctime}, os_file_time_is_omit);
  // The status costs a call to the driver, so it is read only if some time is omitted; otherwise
  // `status` stays zero and is not used.
  if (keeps_one && read_status(kind, handle, path, &status) < 0) return nullptr;

  os_timespec now;
  // Read once, so that times set to now are exactly equal.
  os_time_now(&now);
  // With atime omitted and mtime set to now, atime becomes status.atime and mtime becomes `now`. A
  // definite time passes both tests unchanged.
  const auto fill = [&](os_timespec& slot, const os_timespec& kept) {
    if (os_file_time_is_now(slot)) slot = now;
    if (os_file_time_is_omit(slot)) slot = kept;
  };
  fill(out->atime, status.atime);
  fill(out->mtime, status.mtime);
  fill(out->ctime, status.ctime);
  return out;
}

int vfs_getxattr(vfs_handle* vol_handle, const char* path, const char* name, void* buf, size_t size) {
  const vfs_locked<vfs_volume> vol{vol_handle};
  if (!vol) return -1;
  const vfs_getxattr_record record{path, name, buf, size};
  // Compares the text, not the pointers, because one side is a string_view.
  return name == CAPABILITY_XATTR ? get_capabilities(*vol, record) : query(vol_handle, VFS_CMD_GETXATTR, record);
}

int vfs_setxattr(vfs_handle* vol, const char* path, const char* name, const void* value, size_t size, int flags) {
  // Takes this way for every attribute name, not just the capability one; for others it costs at
  // most a repeated lookup.
  return capability_command(vol, VFS_CMD_SETXATTR, vfs_setxattr_record{path, name, value, size, flags});
}

int vfs_removexattr(vfs_handle* vol, const char* path, const char* name) {
  // Removing an attribute cannot give a file capabilities, so what is remembered about their
  // absence stays true.
  return command(vol, VFS_CMD_REMOVEXATTR, vfs_removexattr_record{path, name});
}

int vfs_listxattr(vfs_handle* vol, const char* path, char* buf, size_t size) {
  return query(vol, VFS_CMD_LISTXATTR, vfs_read_record{path, buf, size});
}
