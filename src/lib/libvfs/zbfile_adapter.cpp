// A volume as the back-end of buffered streams.
#include "libpal/vfile/extension.h"
#include "libvfs/handle.h"

namespace {

vfs_handle* handle_of(void* opaque) { return static_cast<vfs_handle*>(opaque); }

}  // namespace

// The table keeps `vol` as a bare pointer and hands it to each open, so the volume must stay
// mounted while the table is in use.
int vfs_zbfile_drv_fill(vfs_handle* vol, zbfile_drv* table) {
  if (!vfs_locked<vfs_volume>{vol}) return -1;

  table->open = [](void* user, const char* path, os_file_flags flags) -> void* {
    return vfs_open(handle_of(user), path, flags);
  };
  table->close = [](void* file) { return vfs_release(handle_of(file)); };
  table->seek = [](void* file, int64_t offset, int whence) { return vfs_lseek(handle_of(file), offset, whence); };
  // The stream does its own buffering and passes no offset, so reads and writes go past the
  // volume's buffers and continue at the handle's current position.
  table->read = [](void* file, void* data, size_t size) {
    return vfs_read_raw(handle_of(file), data, size, VFS_CURRENT_OFFSET);
  };
  table->write = [](void* file, const void* data, size_t size) {
    return vfs_write_raw(handle_of(file), data, size, VFS_CURRENT_OFFSET);
  };
  table->flush = [](void* file) { return vfs_fsync(handle_of(file)); };
  table->user = vol;
  return 0;
}
