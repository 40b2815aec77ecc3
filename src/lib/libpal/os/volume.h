// The volume under a path, and the device under a volume.
#pragma once

#include <cstddef>
#include <cstdint>

struct os_volume_info {
  uint32_t flags;
  uint32_t name_len;  ///< Of the longest file name.
  uint32_t reserved[2];
  uint64_t avail_bytes;
  uint64_t free_bytes;
  uint64_t total_bytes;
  char fs_name[16];
  char vol_name[256];  ///< The label; empty when there is none.
};

/// Describes the volume of the path, or of its nearest ancestor that exists. Runs blkid for the label of a volume on a
/// device. Answers 0, or -1 with errno.
int get_popen_val(const char* path, os_volume_info* info);
double os_volume_used_percent(const os_volume_info* info);

/// The name for a magic number of statfs; "UNKOWN" for any other.
const char* os_fs_type(uint32_t magic);

/// Stores a field, "mnt_dir" or "mnt_type", of the device's first mount into PL_MAX_PATH bytes. Answers 0 or -1.
int os_dev_get_mount(const char* device, const char* field, char* out);

/// The model of the device at `path`, which is open as `fd`, cut to `size`; empty when none is known. Answers 0.
int os_dev_get_model(int fd, char* model, size_t size, const char* path);
/// The same, without the name that the memory devices are given.
int os_dev_get_model_imp(int fd, char* model, size_t size, const char* path);
