// Listing directories.
#include <string_view>

#include "libpal/memory/alloc.h"
#include "libvfs/coherence.h"
#include "libvfs/handle.h"

vfs_handle* vfs_opendir2(vfs_handle* vol_handle, const char* path, const char* pattern) {
  const vfs_locked<vfs_volume> vol{vol_handle};
  if (!vol || !vfs_settle_path(*vol, path)) return nullptr;

  os_object<vfs_dir> dir = os_make<vfs_dir>(&*vol, path);
  if (!dir) {
    vol->fail(VERR_OUT_OF_MEMORY);
    return nullptr;
  }
  dir->drv_handle = vol->call(&vfs_drv::opendir, vol->drv_ctx, path, pattern);
  // Returning here frees the new object through its owner, before it was ever listed in the
  // volume.
  if (dir->drv_handle == nullptr) return nullptr;

  // From here the handle belongs to the caller, and the volume's list holds a bare pointer that
  // vfs_closedir takes out again.
  vol->dirs.push_back(dir.get());
  return dir.release();
}

vfs_handle* vfs_opendir(vfs_handle* vol, const char* path) { return vfs_opendir2(vol, path, nullptr); }

int vfs_closedir(vfs_handle* dir_handle) {
  const vfs_locked<vfs_dir> locked{dir_handle};
  if (!locked) return -1;

  // Takes the object back from the caller, so it is freed on return even when the driver's
  // closedir fails.
  const os_object<vfs_dir> dir{&*locked};
  std::erase(dir->vol->dirs, dir.get());
  return dir->vol->call(&vfs_drv::closedir, dir->drv_handle);
}

os_dirent* vfs_readdir(vfs_handle* dir_handle) {
  const vfs_locked<vfs_dir> dir{dir_handle};
  if (!dir) return nullptr;

  // The one slot whose null need not be a failure.
  vfs_volume& vol = *dir->vol;
  if (vol.drv->readdir == nullptr) return vol.call(&vfs_drv::readdir, dir->drv_handle);
  // Cleared first because a null entry means the end only while the record stays clear; an old
  // error would make the end look like a failure.
  verr_info_clear(&vol.err);
  return vol.drv->readdir(dir->drv_handle);
}

int vfs_seekdir(vfs_handle* dir_handle, int64_t position) {
  const vfs_locked<vfs_dir> dir{dir_handle};
  return dir ? dir->vol->call(&vfs_drv::seekdir, dir->drv_handle, position) : -1;
}

int64_t vfs_telldir(vfs_handle* dir_handle) {
  const vfs_locked<vfs_dir> dir{dir_handle};
  return dir ? dir->vol->call(&vfs_drv::telldir, dir->drv_handle) : -1;
}

int vfs_dir_is_empty(vfs_handle* vol_handle, const char* path) {
  const vfs_locked<vfs_volume> vol{vol_handle};
  vfs_dir_ptr dir{vfs_opendir(vol_handle, path)};
  if (!dir) return -1;

  while (const os_dirent* entry = vfs_readdir(dir.get())) {
    const std::string_view name = entry->name;
    if (name != "." && name != "..") return 0;
  }
  // A null entry with a clear record is the end of the listing, so nothing but the dot entries was
  // found.
  if (vol->err.code == VERR_OK) return 1;

  // Closing goes through the driver too, which would clear the record, so the failed read's error
  // is kept across it.
  vol->keeping_error([&] { dir.reset(); });
  return -1;
}
