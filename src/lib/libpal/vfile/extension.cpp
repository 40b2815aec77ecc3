#include "libpal/vfile/extension.h"

#include <algorithm>
#include <string>
#include <vector>

#include "libpal/basic/assert.h"
#include "libpal/basic/limits.h"
#include "libpal/basic/log.h"
#include "libpal/basic/verr.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/bounded.h"
#include "libpal/string/edit.h"
#include "libpal/string/url.h"
#include "libpal/string/url_query.h"
#include "libpal/string/view.h"
#include "libpal/vfile/stream.h"

namespace {

struct cipher_hooks {
  zbfile_crypt_open open;
  zbfile_crypt_close close;
  zbfile_crypt_do transform;
};

constinit zbfile_drv g_volume_drv{};
constinit cipher_hooks g_cipher{};

/// By index; null where a volume was unmounted.
std::vector<void*>& g_vfs_mount_array() {
  static auto* const volumes = new std::vector<void*>;  // Never destroyed: exit handlers unmount.
  return *volumes;
}

void* mounted_volume(size_t index) { return index < g_vfs_mount_array().size() ? g_vfs_mount_array()[index] : nullptr; }

void* mount_volume(const char* path) {
  verr_info err{};
  void* const volume = g_volume_drv.mount(path, &err);
  if (volume == nullptr) PL_LOG(LOG2_ERR, "mount [%s] error: %s", url_masked(path).c_str(), verr_info_msg(&err));
  return volume;
}

/// Where the separator behind the first archive's name stands; npos when the path leads through no archive.
size_t archive_name_end(std::string_view path) {
  for (size_t at = path.find_first_of("/\\"); at != std::string_view::npos; at = path.find_first_of("/\\", at + 1)) {
    if (path.substr(0, at).ends_with(".zip") || path.substr(0, at).ends_with(".7z")) return at;
  }
  return std::string_view::npos;
}

const char* enter_mounted_volume(const char* path, vfile_source& source) {
  const int index = path[0] - '0';
  source.vol = mounted_volume(index);
  source.flags |= VFILE_BORROWED_VOLUME;
  if (source.vol != nullptr) return path + 2;

  PL_LOG(LOG2_ERR, "vol_idx=%d > max_vol_count=%zu", index, g_vfs_mount_array().size());
  errno = ENOENT;
  return nullptr;
}

}  // namespace

const char* vfile_enter_volume(const char* path, vfile_source& source) {
  if (url_is_vol_idx(path)) {
    source.drv = &g_volume_drv;
    return enter_mounted_volume(path, source);
  }
  const size_t end = g_volume_drv.mount != nullptr ? archive_name_end(path) : std::string_view::npos;
  if (end == std::string_view::npos) return path;

  source.drv = &g_volume_drv;
  source.vol = mount_volume(std::string{path, end}.c_str());
  return source.vol != nullptr ? path + end + 1 : nullptr;
}

bool vfile_open_cipher(const char* url, vfile_source& source) {
  if (g_cipher.open == nullptr) return true;
  const os_text alg{url_get_query_dup(url, "alg", "")};
  const os_text key{url_get_query_dup(url, "key", "")};
  if (!alg || !key) return false;
  if (key[0] == '\0') return true;

  source.crypt = g_cipher.open(alg.get(), key.get());
  str_wipe(key.get());
  if (source.crypt == nullptr) errno = EINVAL;
  return source.crypt != nullptr;
}

void vfile_transform(const vfile_source& source, int direction, void* data, size_t size, int64_t offset) {
  g_cipher.transform(source.crypt, direction, data, size, offset);
}

bool vfile_release_extensions(const vfile_source& source) {
  if (source.crypt != nullptr) g_cipher.close(source.crypt);
  return source.vol == nullptr || (source.flags & VFILE_BORROWED_VOLUME) != 0 || g_volume_drv.umount(source.vol) == 0;
}

int zbfile_vfs_set_drv(const zbfile_drv* drv) {
  PL_ASSERT(drv != nullptr, "drv != NULL");
  PL_ASSERT(drv->mount != nullptr, "drv->mount != NULL");
  PL_ASSERT(drv->umount != nullptr, "drv->umount != NULL");
  g_volume_drv = *drv;
  return 0;
}

int zbfile_vfs_mount(const char* path, char* index_text) {
  void* const volume = g_volume_drv.mount != nullptr ? mount_volume(path) : nullptr;
  if (volume == nullptr) return -1;
  str_sprintf_s(index_text, PL_MAX_PATH, "%zu", g_vfs_mount_array().size());
  g_vfs_mount_array().push_back(volume);
  return 0;
}

int zbfile_vfs_umount(const char* index_text) {
  const size_t index = sv_to_int<size_t>(index_text).value_or(SIZE_MAX);
  if (mounted_volume(index) == nullptr) return -1;

  std::vector<void*>& volumes = g_vfs_mount_array();
  const int result = g_volume_drv.umount(std::exchange(volumes[index], nullptr));
  while (!volumes.empty() && volumes.back() == nullptr) volumes.pop_back();
  return result;
}

int zbfile_vfs_umount_all() {
  const auto fails = [](void* volume) { return volume != nullptr && g_volume_drv.umount(volume) != 0; };
  return std::ranges::count_if(std::exchange(g_vfs_mount_array(), {}), fails) == 0 ? 0 : -1;
}

void vfile_extensions_exit() {
  if (g_volume_drv.umount != nullptr) zbfile_vfs_umount_all();
  g_volume_drv = {};
  g_cipher = {};
}

int zbfile_set_crypt_func(zbfile_crypt_open open, zbfile_crypt_close close, zbfile_crypt_do transform) {
  PL_ASSERT(open != nullptr, "_o!=NULL");
  PL_ASSERT(close != nullptr, "_c!=NULL");
  PL_ASSERT(transform != nullptr, "_d!=NULL");
  g_cipher = {.open = open, .close = close, .transform = transform};
  return 0;
}

int zbfile_set_crypt(VFILE* f, const char* alg, const char* key) {
  const auto lock = ZBLOCK(f);
  // What is in the buffer belongs to the cipher that was in place before.
  void* const context = g_cipher.open != nullptr && vfile_flush(*f) ? g_cipher.open(alg, key) : nullptr;
  if (context == nullptr) return -1;
  if (void* const old = std::exchange(f->crypt, context)) g_cipher.close(old);
  return 0;
}
