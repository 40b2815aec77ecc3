// Mounting and unmounting, the facts of a volume, and its error record.
#include <algorithm>
#include <cinttypes>
#include <string>
#include <utility>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/str_buf.h"
#include "libpal/string/url.h"
#include "libpal/string/url_query.h"
#include "libpal/utils/size_text.h"
#include "libvfs/coherence.h"
#include "libvfs/handle.h"
#include "libvfs/registry.h"
#include "libzbcli/client_conf.h"
#include "libzbcli/session.h"

namespace {

constexpr const char* DEFAULT_CACHE_SIZE = "2m";
constexpr const char* NO_CACHE = "0";
constexpr size_t CACHE_SIZE_TEXT_SIZE = 256;

// The size comes from the URL's query, else from the fallback, and is capped at INT32_MAX: a
// parsed size of 3000000000 becomes 2147483647, so it fits the 32-bit result.
uint32_t cache_size(const char* url, const char* key, const char* fallback = DEFAULT_CACHE_SIZE) {
  char text[CACHE_SIZE_TEXT_SIZE];
  url_get_query_val(url, key, fallback, text, sizeof text);
  return std::min<uint64_t>(str_size_parse(text), INT32_MAX);
}

}  // namespace

vfs_handle* vfs_mount2(const char* url, const net_cancel* cancel, verr_info* err) {
  char resolved[PL_MAX_URL];
  if (url_conf_2_real(url, resolved, err) < 0) return nullptr;
  conf_url_timeouts(resolved);
  // Only the masked forms are logged, since a URL can carry a password.
  PL_LOG(LOG2_VERB, "url=[%s] turl=[%s]\n", url_masked(url).c_str(), url_masked(resolved).c_str());

  const vfs_drv* const drv = vfs_find_drv(resolved);
  if (drv == nullptr) {
    PL_LOG(LOG2_ERR, "find_drv failed");
    VERR_SET_CODE(err, VERR_UNSUPPORTED);
    return nullptr;
  }
  PL_LOG(LOG2_VERB, "drv=%s", drv->name);
  return vfs_mount_drv(*drv, resolved, cancel, err);
}

vfs_handle* vfs_mount(const char* url, verr_info* err) { return vfs_mount2(url, nullptr, err); }

vfs_handle* vfs_mount_drv(const vfs_drv& drv, const char* url, const net_cancel* cancel, verr_info* err) {
  os_object<vfs_volume> vol = os_make<vfs_volume>(drv);
  if (!vol) {
    VERR_SET_CODE(err, VERR_OUT_OF_MEMORY);
    return nullptr;
  }

  // The driver reports into the new volume's own record. Without a context there is nothing for
  // the driver to unmount, so the volume is just destroyed on return, and its record has to be
  // copied to the caller before that.
  vol->drv_ctx = vol->call(&vfs_drv::mount, url, cancel, &vol->err, vol.get());
  if (vol->drv_ctx == nullptr) {
    if (err != nullptr) verr_info_copy(err, &vol->err);
    return nullptr;
  }
  // A driver that reads ahead by itself gets no second window unless the URL asks for one with
  // rcache_size. The write buffer defaults to 2m for every driver.
  vol->rcache_size = cache_size(url, "rcache_size", drv.reads_ahead ? NO_CACHE : DEFAULT_CACHE_SIZE);
  vol->wcache_size = cache_size(url, "wcache_size");
  return vol.release();
}

int vfs_umount(vfs_handle* vol_handle) {
  // The lock is a temporary that is released at the end of this line. It must not be held further,
  // because it lives in the volume that is destroyed below.
  if (!vfs_locked<vfs_volume>{vol_handle}) return -1;

  const os_object<vfs_volume> vol{vol_handle->vol};
  // vfs_close with false leaves the list alone, so the list is emptied beforehand. The loop over
  // the directories works the other way: it ends only because vfs_closedir takes each handle off
  // the list. The driver's umount comes last, when no handle needs its context any more.
  for (vfs_file* file : std::exchange(vol->files, {})) vfs_close(file, false);
  while (!vol->dirs.empty()) vfs_closedir(vol->dirs.back());
  return vol->call(&vfs_drv::umount, vol->drv_ctx);
}

std::vector<std::string> vfs_close_files(vfs_handle* vol_handle) {
  const vfs_locked<vfs_volume> vol{vol_handle};
  if (!vol) return {};

  std::vector<std::string> lost;
  // Each stays listed until it is closed, so that the bytes of the later ones show while the earlier ones are stored.
  while (!vol->files.empty()) {
    vfs_file* const file = vol->files.front();
    // The path is copied because the file is gone after vfs_close, and the list of lost paths
    // outlives it.
    const std::string path = file->path;
    // A failure is noted and logged at once, while the record still tells of this file; the calls
    // for the next file would replace it. The file is closed in either case, so the loop ends.
    if (vfs_finish(file) < 0) {
      lost.push_back(path);
      PL_LOG(LOG2_ERR, "path=[%s] what was written is not stored: %s\n", path.c_str(), verr_info_msg(&vol->err));
    }
    // The file is taken off the list here because vfs_close is told not to do so.
    vol->files.erase(vol->files.begin());
    vfs_close(file, false);
  }
  return lost;
}

bool vfs_holds_unsaved_bytes(vfs_handle* vol_handle) {
  const vfs_locked<vfs_volume> vol{vol_handle};
  return vol && std::ranges::any_of(vol->files, [](const vfs_file* file) { return vfs_file_is_dirty(*file); });
}

int vfs_statfs(vfs_handle* vol_handle, os_volume_info* out) {
  const vfs_locked<vfs_volume> vol{vol_handle};
  if (!vol) return -1;
  // vfs_has_statfs takes the volume's lock a second time, which works because the lock is
  // recursive.
  if (!PL_VERIFY(vfs_has_statfs(vol_handle), "ctx->drv->statfs!=NULL")) return vol->fail(VERR_UNSUPPORTED);
  return vol->call(&vfs_drv::statfs, vol->drv_ctx, out);
}

bool vfs_has_statfs(vfs_handle* vol_handle) {
  const vfs_locked<vfs_volume> vol{vol_handle};
  return vol && vol->drv->statfs != nullptr;
}

int vfs_get_readonly(vfs_handle* vol_handle, int* out) {
  const vfs_locked<vfs_volume> vol{vol_handle};
  return vol ? vol->call(&vfs_drv::get_readonly, vol->drv_ctx, out) : -1;
}

int vfs_set_mnt_dir(vfs_handle* vol_handle, const char* dir) {
  const vfs_locked<vfs_volume> vol{vol_handle};
  if (!vol) return -1;
  vol->mnt_dir = dir;
  return 0;
}

// The text belongs to the volume, so the pointer is good only until the directory is set anew or
// the volume is unmounted.
const char* vfs_get_mnt_dir(vfs_handle* vol_handle) {
  const vfs_locked<vfs_volume> vol{vol_handle};
  return vol && vol->mnt_dir ? vol->mnt_dir->c_str() : nullptr;
}

char* vfs_openfile_list(vfs_handle* vol_handle) {
  const vfs_locked<vfs_volume> vol{vol_handle};
  if (!vol) return nullptr;
  str_buf_ptr text{str_buf_new()};
  if (!text) return nullptr;

  // One generic routine serves both lists, as files and directories each have a path. The handle
  // is printed in hexadecimal without a prefix: a file /a at address 0x7f10 gives "file_name=/a
  // h=7f10".
  const auto list = [&](const char* key, const auto& handles) {
    for (const auto* open : handles) {
      str_buf_printf(text.get(), "%s=%s h=%" PRIxPTR "\n", key, open->path.c_str(), reinterpret_cast<uintptr_t>(open));
    }
  };
  list("file_name", vol->files);
  list("dir_name", vol->dirs);
  return str_buf_take(text.release());
}

vfs_handle* vfs_get_vol(vfs_handle* handle) { return vfs_handle_is_live(handle) ? handle->vol : nullptr; }

// For a handle that is not live the answer is a lock that owns nothing, so the caller can test it.
// The mutex is recursive, so the holder can go on calling routines on the volume.
std::unique_lock<std::recursive_mutex> vfs_hold(vfs_handle* handle) {
  if (!vfs_handle_is_live(handle)) return {};
  return std::unique_lock{handle->vol->lock};
}

// A file or directory has no record of its own here: the handle is first turned into its volume.
// One that is not live gives VERR_FAILURE, so it cannot be taken for success.
verrno vfs_get_errcode(vfs_handle* handle) {
  const vfs_locked<vfs_volume> vol{vfs_get_vol(handle)};
  return vol ? vol->err.code : VERR_FAILURE;
}

int vfs_get_errno(vfs_handle* handle) {
  const vfs_locked<vfs_volume> vol{vfs_get_vol(handle)};
  if (!vol) return verr_2_posix(VERR_FAILURE);
  // The readers of extended attributes rely on ERANGE, which the general conversion never gives.
  return vol->err.code == VERR_BUFFER_TOO_SMALL ? ERANGE : verr_info_errno(&vol->err);
}

const char* vfs_get_errstr(vfs_handle* handle) {
  const vfs_locked<vfs_volume> vol{vfs_get_vol(handle)};
  return vol ? verr_info_msg(&vol->err) : "invalid handle error";
}

// On failure `out` is left as it was.
int vfs_get_error(vfs_handle* handle, verr_info* out) {
  const vfs_locked<vfs_volume> vol{vfs_get_vol(handle)};
  if (!vol) return -1;
  verr_info_copy(out, &vol->err);
  return 0;
}
