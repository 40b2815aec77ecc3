#include "libpal/os/volume.h"

#include <mntent.h>
#include <sys/vfs.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/process.h"
#include "libpal/os/text_file.h"
#include "libpal/string/view.h"

namespace {

struct mount_entry {
  std::string device;
  std::string dir;
  std::string type;
};

std::vector<mount_entry> read_mount_table() {
  pl_owner<FILE, endmntent> table{setmntent("/etc/mtab", "re")};
  if (!table) table.reset(setmntent("/proc/mounts", "re"));
  if (!table) {
    PL_LOG(LOG2_ERR, "setmntent failed\n");
    return {};
  }

  std::vector<mount_entry> entries;
  char line[2 * PL_MAX_PATH];
  for (mntent entry; getmntent_r(table.get(), &entry, line, sizeof line) != nullptr;) {
    entries.push_back({.device = entry.mnt_fsname, .dir = entry.mnt_dir, .type = entry.mnt_type});
  }
  return entries;
}

/// Goes by the text of the paths: asking each mount point for its status would hang on a dead server, and on this
/// program's own mount.
std::string device_under(const char* path) {
  char real[PL_MAX_PATH];
  const std::string inside = std::string{os_realpath(path, real)} + '/';

  mount_entry innermost;
  for (mount_entry& entry : read_mount_table()) {
    const bool holds_path = entry.dir == "/" || inside.starts_with(entry.dir + '/');
    if (holds_path && entry.dir.size() >= innermost.dir.size()) innermost = std::move(entry);
  }
  return innermost.device;
}

std::string label_of(const std::string& device) {
  if (!device.starts_with('/')) return {};

  char* captured = nullptr;
  const int result = os_popen_capture_sh("blkid -s LABEL", &captured, nullptr);
  const os_text listing{captured};
  if (result < 0) PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "os_popen error: ");

  const std::string_view tags = rest_of_line(sv_of(listing.get()), device + ':');
  return std::string{sv_unwrap(sv_trim(sv_cut(tags, '=').after), '"', '"')};
}

}  // namespace

int get_popen_val(const char* path, os_volume_info* info) {
  char existing[PL_MAX_PATH];
  struct statfs volume;
  if (statfs(os_path_existing_parent(path, existing), &volume) != 0) return -1;

  constexpr uint32_t USUAL_NAME_LEN = 255;
  const uint64_t block_size = volume.f_bsize;
  *info = {
      .name_len = volume.f_namelen != 0 ? static_cast<uint32_t>(volume.f_namelen) : USUAL_NAME_LEN,
      .avail_bytes = volume.f_bavail * block_size,
      .free_bytes = volume.f_bfree * block_size,
      .total_bytes = volume.f_blocks * block_size,
  };
  sv_store_cut(info->fs_name, sizeof info->fs_name, os_fs_type(static_cast<uint32_t>(volume.f_type)));
  sv_store_cut(info->vol_name, sizeof info->vol_name, label_of(device_under(existing)));
  return 0;
}

double os_volume_used_percent(const os_volume_info* info) {
  if (info->total_bytes == 0) return 0;
  const uint64_t used = info->total_bytes - std::min(info->free_bytes, info->total_bytes);
  return static_cast<double>(used) / static_cast<double>(info->total_bytes) * 100;
}

int os_dev_get_mount(const char* device, const char* field, char* out) {
  for (const mount_entry& entry : read_mount_table()) {
    if (entry.device != device) continue;
    return sv_store(out, PL_MAX_PATH, sv_of(field) == "mnt_type" ? entry.type : entry.dir) ? 0 : -1;
  }
  return -1;
}
