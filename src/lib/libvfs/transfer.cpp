// Reading and writing an open file, through its buffer where it has one.
#include <utility>

#include "libvfs/coherence.h"
#include "libvfs/handle.h"

namespace {

ssize_t driver_read(vfs_file& file, void* data, size_t size, int64_t offset) {
  return file.vol->call(&vfs_drv::read, file.drv_handle, data, size, offset);
}

// A driver that takes nothing of a request that is not empty counts as failed, so no caller sees 0
// as progress. An error that the driver has recorded is kept; without one the record becomes
// VERR_DEVICE_IO. Writing zero bytes may answer 0.
ssize_t driver_write(vfs_file& file, const void* data, size_t size, int64_t offset) {
  const ssize_t written = file.vol->call(&vfs_drv::write, file.drv_handle, data, size, offset);
  if (written != 0 || size == 0) return written;
  return file.vol->err.code == VERR_OK ? file.vol->fail(VERR_DEVICE_IO) : -1;
}

/// The window is told no file size: the file may grow, and only the volume knows where it ends.
cache_pread_ctx* open_window(vfs_file& file) {
  // The window keeps a bare pointer to the file and reads through it later, so the file has to
  // outlive the window.
  const cache_pread_param param{
      .capacity = file.vol->rcache_size,
      .user = &file,
      .read = [](void* user, void* data, size_t size,
                 uint64_t offset) { return driver_read(*static_cast<vfs_file*>(user), data, size, offset); },
  };
  return cache_pread_open(&param);
}

cache_pwrite_ctx* open_write_buffer(vfs_file& file) {
  const cache_pwrite_param param{
      .capacity = file.vol->wcache_size,
      .user = &file,
      .write = [](void* user, const void* data, size_t size,
                  uint64_t offset) { return driver_write(*static_cast<vfs_file*>(user), data, size, offset); },
  };
  return cache_pwrite_open(&param);
}

// The buffer is tried once for each file: the flag is set first, so an attempt that fails is not
// repeated and the pointer stays null, which sends later calls the raw way. The read flag is
// tested first, so a file with both flags gets no write buffer, and neither does one with
// OS_FILE_SYNC. A configured size of 0 turns the buffer off.
void set_up_buffer(vfs_file& file) {
  if (std::exchange(file.cache_ready, true)) return;

  if ((file.flags & OS_FILE_READ) != 0) {
    if (file.vol->rcache_size > 0) file.rcache.reset(open_window(file));
  } else if ((file.flags & OS_FILE_WRITE) != 0 && (file.flags & OS_FILE_SYNC) == 0) {
    if (file.vol->wcache_size > 0) file.wcache.reset(open_write_buffer(file));
  }
}

}  // namespace

int vfs_cache_setup(vfs_handle* file_handle) {
  const vfs_locked<vfs_file> file{file_handle};
  if (!file) return -1;
  set_up_buffer(*file);
  return 0;
}

ssize_t vfs_read(vfs_handle* file_handle, void* data, size_t size, int64_t offset) {
  const vfs_locked<vfs_file> file{file_handle};
  if (!file) return -1;
  set_up_buffer(*file);
  // The window works with absolute offsets, so a negative one goes to the driver as it is. The raw
  // routine locks the volume again, which its recursive lock allows.
  if (!file->rcache || offset < 0) return vfs_read_raw(file_handle, data, size, offset);

  // Pending writes have to reach the volume first, or the window could be filled with bytes that
  // are about to be replaced.
  if (!vfs_settle_file(*file)) return -1;
  return cache_pread(file->rcache.get(), data, size, offset);
}

ssize_t vfs_write(vfs_handle* file_handle, const void* data, size_t size, int64_t offset) {
  const vfs_locked<vfs_file> file{file_handle};
  if (!file) return -1;
  set_up_buffer(*file);
  if (!file->wcache || offset < 0) return vfs_write_raw(file_handle, data, size, offset);

  // Read-ahead windows may hold the bytes that this write replaces, so they go before anything is
  // stored or buffered.
  vfs_drop_windows(*file);
  // Only the other handles are settled. This file's own pending bytes may stay, because combining
  // them with the new ones is what its buffer is for.
  if (!vfs_settle_other_handles(*file)) return -1;
  return cache_pwrite(file->wcache.get(), data, size, offset);
}

ssize_t vfs_write_in_place(vfs_handle* file_handle, const void* data, size_t size, int64_t offset) {
  const vfs_locked<vfs_file> file{file_handle};
  if (!file) return -1;
  if ((file->flags & OS_FILE_APPEND) == 0) return vfs_write(file_handle, data, size, offset);

  // The driver's handle writes only at the end, so this takes a second one.
  vfs_volume& vol = *file->vol;
  vfs_file_ptr second{vfs_open2(&vol, file->path.c_str(), PL_O_WRONLY, 0)};
  if (!second) return -1;
  // The second handle was opened by name, and by now the name may belong to another file. The
  // bytes are written only if both handles may be the same file.
  const ssize_t written = vfs_may_be_one_file(*file, static_cast<vfs_file&>(*second))
                              ? vfs_write_raw(second.get(), data, size, offset)
                              : vol.fail(VERR_NO_SUCH_FILE);
  // Finishing here lets a late failure of the second handle still turn the answer into -1; the
  // release at the end of the scope has no way to report one.
  if (written >= 0 && vfs_finish(second.get()) == 0) return written;

  // Closing is itself a call on the volume and could replace the record of the failure that the
  // caller is to read.
  vol.keeping_error([&] { second.reset(); });
  return -1;
}

ssize_t vfs_read_raw(vfs_handle* file_handle, void* data, size_t size, int64_t offset) {
  const vfs_locked<vfs_file> file{file_handle};
  if (!file || !vfs_settle_file(*file)) return -1;
  return driver_read(*file, data, size, offset);
}

ssize_t vfs_write_raw(vfs_handle* file_handle, const void* data, size_t size, int64_t offset) {
  const vfs_locked<vfs_file> file{file_handle};
  if (!file) return -1;

  // Windows are dropped and pending bytes stored before the driver writes, so older buffered bytes
  // cannot land on top of these later ones.
  vfs_drop_windows(*file);
  if (!vfs_settle_file(*file)) return -1;
  return driver_write(*file, data, size, offset);
}

ssize_t vfs_flush(vfs_handle* file_handle) {
  const vfs_locked<vfs_file> file{file_handle};
  if (!file) return -1;
  return file->wcache ? cache_pwrite_fflush(file->wcache.get()) : 0;
}
