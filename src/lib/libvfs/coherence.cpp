#include "libvfs/coherence.h"

#include <algorithm>
#include <string_view>

#include "libpal/string/view.h"

namespace {

bool has_window(const vfs_file& file) { return file.rcache && cache_pread_has_window(file.rcache.get()); }
bool flush(vfs_file& file) { return !vfs_file_is_dirty(file) || cache_pwrite_fflush(file.wcache.get()) >= 0; }

const vfs_file_id& id_of(vfs_file& file) {
  if (!file.id) {
    os_file_stat status{};
    const bool known = file.vol->call(&vfs_drv::fstat, file.drv_handle, &status) == 0;
    file.id = known ? vfs_file_id{status.dev, status.ino} : vfs_file_id{};
  }
  return *file.id;
}

/// In doubt, they are: that costs a flush, and the other mistake costs data.
bool may_be_same(const vfs_file_id& a, const vfs_file_id& b) {
  return a.ino == 0 || b.ino == 0 || (a.dev == b.dev && a.ino == b.ino);
}

bool share_a_file(vfs_file& a, vfs_file& b) { return a.path == b.path || vfs_may_be_one_file(a, b); }

bool leads_to(const char* path, vfs_file& file) {
  if (file.path == path) return true;
  os_file_stat status{};
  vfs_volume& vol = *file.vol;
  return vol.call(&vfs_drv::ioctl, vol.drv_ctx, VFS_CMD_LSTAT, vfs_stat_record{path, &status}) == 0 &&
         may_be_same({status.dev, status.ino}, id_of(file));
}

}  // namespace

bool vfs_may_be_one_file(vfs_file& a, vfs_file& b) { return may_be_same(id_of(a), id_of(b)); }

bool vfs_settle_file(vfs_file& file) { return vfs_settle_other_handles(file) && flush(file); }

bool vfs_settle_other_handles(vfs_file& file) {
  return std::ranges::all_of(file.vol->files, [&](vfs_file* other) {
    return other == &file || !vfs_file_is_dirty(*other) || !share_a_file(file, *other) || flush(*other);
  });
}

bool vfs_settle_path(vfs_volume& vol, const char* path) {
  for (vfs_file* file : vol.files) {
    if (flush(*file) || path == nullptr) continue;

    // One file that does not fit on the disk must not keep the others from being removed.
    if (vol.keeping_error([&] { return leads_to(path, *file); })) return false;
  }
  return true;
}

void vfs_drop_windows(vfs_file& file) {
  for (vfs_file* other : file.vol->files) {
    if (has_window(*other) && share_a_file(file, *other)) cache_pread_reset(other->rcache.get());
  }
}

void vfs_drop_all_windows(vfs_volume& vol) {
  for (vfs_file* file : vol.files) {
    if (has_window(*file)) cache_pread_reset(file->rcache.get());
  }
}

void vfs_follow_rename(vfs_volume& vol, const char* from, const char* to) {
  for (vfs_file* file : vol.files) {
    std::string_view rest = file->path;
    if (sv_consume(rest, from) && (rest.empty() || rest.front() == '/')) file->path = to + std::string{rest};
  }
}

bool vfs_file_is_dirty(const vfs_file& file) { return file.wcache && cache_pwrite_pending(file.wcache.get()) > 0; }
