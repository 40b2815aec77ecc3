// Status and listings for the drivers whose source knows only names, sizes and times: FTP and archives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libvfs/driver.h"

struct plain_entry {
  std::string name;
  bool is_dir = false;
  int64_t size = 0;
  int64_t modified = 0;                 ///< Seconds since the epoch.
  std::optional<uint16_t> permissions;  ///< Without them, all may read and the owner may write.
};

/// The full status of the entry at `path`, from which its inode number is made.
os_file_stat plain_status(const plain_entry& entry, std::string_view path);

/// Answers as access() does for root: 0, or -1 with `err` filled.
int plain_access(const os_file_stat& status, uint32_t mask, bool writable, verr_info* err);

/// Whether a listing may hold the name: neither empty, "." nor "..", nor with a '/' or a NUL in it.
bool is_child_name(std::string_view name);

/// A directory context that hands out ".", ".." and the entries. Null with `err` filled when one has no valid name.
void* plain_listing_new(std::string_view path, std::vector<plain_entry> entries, verr_info* err);

/// The slots that go with it.
os_dirent* plain_readdir(void* dir);
int plain_seekdir(void* dir, int64_t position);
int64_t plain_telldir(void* dir);
int plain_closedir(void* dir);

/// File-system statistics of a volume that holds `used_bytes` and tells of no free space.
os_statfs plain_statvfs(uint64_t used_bytes);
os_volume_info plain_volume_info(const char* fs_name, uint64_t used_bytes);
