// Opening and closing files, and what an open file does besides moving bytes.
#include "libpal/memory/alloc.h"
#include "libpal/os/file_control.h"
#include "libvfs/coherence.h"
#include "libvfs/handle.h"
#include "libvfs/path_commands.h"

namespace {

template <typename Slot, typename... Args>
vfs_file* open_file(vfs_handle* handle, const char* path, os_file_flags flags, Slot slot, const Args&... args) {
  const vfs_locked<vfs_volume> vol{handle};
  // The path is settled before the driver opens it, and a failure there refuses the open.
  if (!vol || !vfs_settle_path(*vol, path)) return nullptr;

  // Made before the driver is called, so that running out of memory leaves no driver handle
  // without an owner.
  os_object<vfs_file> file = os_make<vfs_file>(&*vol, path, flags);
  if (!file) {
    vol->fail(VERR_OUT_OF_MEMORY);
    return nullptr;
  }
  file->drv_handle = vol->call(slot, vol->drv_ctx, path, args...);
  if (file->drv_handle == nullptr) return nullptr;

  if ((flags & OS_FILE_TRUNCATE) != 0) vfs_drop_windows(*file);
  // Joins the list last, so that a failed open never leaves an entry pointing to a freed record.
  vol->files.push_back(file.get());
  return file.release();
}

/// Calls a slot once the file's pending bytes are on the volume.
template <typename Result, typename... Params, typename... Args>
Result call_settled(vfs_handle* handle, Result (*vfs_drv::*slot)(void*, Params...), const Args&... args) {
  const vfs_locked<vfs_file> file{handle};
  if (!file || !vfs_settle_file(*file)) return -1;
  // Reached only when settling has worked; otherwise the answer is -1 and the driver is not asked.
  return file->vol->call(slot, file->drv_handle, args...);
}

}  // namespace

vfs_handle* vfs_open(vfs_handle* vol, const char* path, os_file_flags flags) {
  // The flags go in twice: once for the file's record, once as the argument of the slot.
  return open_file(vol, path, flags, &vfs_drv::open, flags);
}

vfs_handle* vfs_open2(vfs_handle* vol, const char* path, pl_oflags flags, uint32_t mode) {
  // Keeps the volume locked until capability_absence is set below; the lock is recursive, so
  // open_file can take it again.
  const auto hold = vfs_hold(vol);
  vfs_file* const file = open_file(vol, path, pl_oflag2pf(flags), &vfs_drv::open2, flags, mode);

  // A file that is new, or has just been emptied, has no capabilities to ask for.
  const bool fresh = (flags & PL_O_CREAT) != 0 && (flags & (PL_O_EXCL | PL_O_TRUNC)) != 0;
  // PL_O_CREAT with PL_O_EXCL or PL_O_TRUNC qualifies. PL_O_CREAT alone does not, since it may
  // have opened an existing file with capabilities.
  if (file != nullptr && fresh) file->capability_absence = VERR_PIPE_NO_DATA;
  return file;
}

vfs_handle* vfs_wopen(vfs_handle* vol, const char* path, const vfs_wopen_args& args) {
  // The record needs flags of its own kind for writable() and for the truncation check, so they
  // are derived from the access and the disposition.
  return open_file(vol, path, os_cflag2pf(args.access, args.disposition), &vfs_drv::wopen, args);
}

int vfs_close(vfs_handle* file_handle, bool unlink) {
  const vfs_locked<vfs_file> locked{file_handle};
  if (!locked) return -1;

  // Declared after the lock and so destroyed before it: the record is freed while its volume is
  // still locked.
  const os_object<vfs_file> file{&*locked};
  vfs_volume& vol = *file->vol;
  // This concerns the volume's list, not the file's name. A caller that passes false has to deal
  // with the entry itself, or it will point to freed memory.
  if (unlink) std::erase(vol.files, file.get());

  // The write cache goes first, while the driver's handle is still open. If that fails, the handle
  // is closed all the same, but the cache's error is the one reported.
  if (file->wcache && cache_pwrite_close(file->wcache.release()) < 0) {
    vol.keeping_error([&] { vol.call(&vfs_drv::close, file->drv_handle); });
    return -1;
  }
  return vol.call(&vfs_drv::close, file->drv_handle);
}

int vfs_release(vfs_handle* file) { return vfs_close(file, true); }

int vfs_finish(vfs_handle* file_handle) {
  const vfs_locked<vfs_file> file{file_handle};
  if (!file || vfs_flush(file_handle) < 0) return -1;
  // A missing slot counts as success here, whereas vfs_volume::call would answer VERR_UNSUPPORTED.
  if (!file->writable() || file->vol->drv->finish == nullptr) return 0;
  return file->vol->call(&vfs_drv::finish, file->drv_handle);
}

int vfs_fsync(vfs_handle* file) { return call_settled(file, &vfs_drv::fsync); }

int64_t vfs_lseek(vfs_handle* file, int64_t offset, int whence) {
  return call_settled(file, &vfs_drv::lseek, offset, whence);
}

int vfs_ftruncate(vfs_handle* file_handle, int64_t length) {
  const vfs_locked<vfs_file> file{file_handle};
  if (!file) return -1;
  // The lock above spans both steps, so no other thread can fill a window again before the length
  // changes.
  vfs_drop_windows(*file);
  return call_settled(file_handle, &vfs_drv::ftruncate, length);
}

int vfs_fstat(vfs_handle* file, os_file_stat* out) { return call_settled(file, &vfs_drv::fstat, out); }

int64_t vfs_get_size(vfs_handle* file) {
  os_file_stat status{};
  return vfs_fstat(file, &status) < 0 ? -1 : status.size;
}

int vfs_futime(vfs_handle* file, const os_file_times* times) {
  // Omitted times are read from the file and then written back, so both steps share one hold of
  // the lock.
  const auto hold = vfs_hold(file);
  os_file_times filled;
  if (vfs_times_fill(vfs_times_of::file, file, nullptr, times, &filled) == nullptr) return -1;
  return call_settled(file, &vfs_drv::futime, &filled);
}

int vfs_flock(vfs_handle* file, uint32_t kind, uint64_t offset, uint64_t length) {
  return call_settled(file, &vfs_drv::flock, kind, offset, length);
}

// Offset 0 with the greatest length covers the whole file, however far it grows.
int vfs_flock_file(vfs_handle* file, uint32_t kind) { return vfs_flock(file, kind, 0, UINT64_MAX); }

int vfs_funlock(vfs_handle* file, uint64_t offset, uint64_t length) {
  return vfs_flock(file, OS_FILE_LOCK_RELEASE, offset, length);
}

int vfs_fioctl(vfs_handle* file_handle, vfs_cmd cmd, const vfs_record& record) {
  const vfs_locked<vfs_file> file{file_handle};
  if (!file) return -1;
  // The driver would take the file's context for its mount's.
  if (!vfs_cmd_is_per_file(cmd)) return file->vol->fail(VERR_BAD_ARGUMENT);
  return call_settled(file_handle, &vfs_drv::ioctl, cmd, record);
}

int vfs_fctl_text(vfs_handle* file, const char* text, bool flag) {
  return vfs_fioctl(file, VFS_CMD_FCTL_TEXT, vfs_fctl_text_record{text, flag});
}

int vfs_fchmod(vfs_handle* file, uint32_t mode) { return vfs_fioctl(file, VFS_CMD_FCHMOD, vfs_fchmod_record{mode}); }

int vfs_fchown(vfs_handle* file, uint32_t uid, uint32_t gid) {
  return vfs_fioctl(file, VFS_CMD_FCHOWN, vfs_fchown_record{uid, gid});
}

int vfs_set_remove_on_close(vfs_handle* file, bool remove) {
  return vfs_fioctl(file, VFS_CMD_REMOVE_ON_CLOSE, vfs_remove_on_close_record{remove});
}
