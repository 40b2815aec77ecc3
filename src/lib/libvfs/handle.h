// Private: the records behind the handles, and the one way into a driver.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "libpal/vfile/cache.h"
#include "libvfs/vfs.h"

inline constexpr uint32_t VFS_HANDLE_MAGIC = 0x55aa55aa;

enum vfs_handle_type : uint32_t { VFS_HANDLE_VOLUME = 1, VFS_HANDLE_FILE = 2, VFS_HANDLE_DIR = 3 };

struct vfs_volume;

struct vfs_handle {
  vfs_handle(vfs_handle_type kind, vfs_volume* owner) : type(kind), vol(owner) {}
  vfs_handle(const vfs_handle&) = delete;
  vfs_handle& operator=(const vfs_handle&) = delete;
  ~vfs_handle() { magic = 0; }

  /// Volatile, or the store that ends its life would be optimised away.
  volatile uint32_t magic = VFS_HANDLE_MAGIC;
  const vfs_handle_type type;
  vfs_volume* const vol;  ///< A volume's is itself.
};

/// Tells a file from the others of its volume, whatever its name. An `ino` of 0 tells nothing.
struct vfs_file_id {
  uint64_t dev = 0;
  uint64_t ino = 0;
};

struct vfs_file : vfs_handle {
  static constexpr vfs_handle_type TYPE = VFS_HANDLE_FILE;
  vfs_file(vfs_volume* owner, const char* name, os_file_flags open_flags)
      : vfs_handle(TYPE, owner), flags(open_flags), path(name) {}

  bool writable() const { return (flags & (OS_FILE_WRITE | OS_FILE_READ_WRITE)) != 0; }

  const os_file_flags flags;
  void* drv_handle = nullptr;
  std::string path;  ///< Follows the renames that pass through the volume.
  cache_pwrite_ptr wcache;
  cache_pread_ptr rcache;
  bool cache_ready = false;
  std::optional<vfs_file_id> id;        ///< Asked for when it is first needed.
  verrno capability_absence = VERR_OK;  ///< How the volume said that the file has no capabilities, once it has.
};

struct vfs_dir : vfs_handle {
  static constexpr vfs_handle_type TYPE = VFS_HANDLE_DIR;
  vfs_dir(vfs_volume* owner, const char* name) : vfs_handle(TYPE, owner), path(name) {}

  void* drv_handle = nullptr;
  const std::string path;
};

struct vfs_volume : vfs_handle {
  static constexpr vfs_handle_type TYPE = VFS_HANDLE_VOLUME;
  explicit vfs_volume(const vfs_drv& driver) : vfs_handle(TYPE, this), drv(&driver) {}

  /// Calls a slot of the driver. A failure always answers -1 or null, and always leaves a code in `err`.
  template <typename Result, typename... Params, typename... Args>
  Result call(Result (*vfs_drv::*slot)(Params...), Args&&... args) {
    Result failure{};
    if constexpr (!std::is_pointer_v<Result>) failure = -1;
    if (drv->*slot == nullptr) {
      fail(VERR_UNSUPPORTED);
      return failure;
    }

    verr_info_clear(&err);
    const Result result = (drv->*slot)(std::forward<Args>(args)...);
    if constexpr (std::is_pointer_v<Result>) {
      if (result != nullptr) return result;
    } else {
      if (result >= 0) return result;
    }
    if (err.code == VERR_OK) fail(VERR_DEVICE_IO);
    return failure;
  }

  /// Answers -1.
  int fail(verrno code) {
    VERR_SET_CODE(&err, code);
    return -1;
  }

  /// For what follows a failure: its reason stays in `err`, whatever calls `step` makes.
  template <typename Step>
  auto keeping_error(Step step) {
    const scope_exit restore{[this, reason = err] { err = reason; }};
    return step();
  }

  const vfs_drv* const drv;
  void* drv_ctx = nullptr;
  uint32_t wcache_size = 0;
  uint32_t rcache_size = 0;

  /// Guards the rest, every handle of the volume, and the driver. A driver's own lock and the log's lie inside it.
  std::recursive_mutex lock;
  std::vector<vfs_file*> files;
  std::vector<vfs_dir*> dirs;
  verr_info err{};
  std::optional<std::string> mnt_dir;
};

inline bool vfs_handle_is_live(const vfs_handle* handle) {
  return handle != nullptr && handle->magic == VFS_HANDLE_MAGIC;
}

/// The record behind a handle, with its volume locked. It is empty for a handle that is not a live one of that kind.
template <typename Record>
class vfs_locked {
 public:
  explicit vfs_locked(vfs_handle* handle) {
    if (!vfs_handle_is_live(handle) || handle->type != Record::TYPE) return;
    record_ = static_cast<Record*>(handle);
    lock_ = std::unique_lock{handle->vol->lock};
  }

  explicit operator bool() const { return record_ != nullptr; }
  Record& operator*() const { return *record_; }
  Record* operator->() const { return record_; }

 private:
  Record* record_ = nullptr;
  std::unique_lock<std::recursive_mutex> lock_;
};
