/*
 * Builds status records and directory listings out of plain entries. A listing lives on the heap
 * behind a void pointer: plain_listing_new() makes it, plain_readdir(), plain_seekdir() and
 * plain_telldir() share its cursor, and plain_closedir() frees it. The status of a listed entry
 * comes from the same plain_status() that serves a single path, so both yield the same inode
 * number for it.
 */
#include "libvfs/drivers/plain_entry.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "libpal/hash/crc.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/view.h"

namespace {

constexpr uint16_t DIR_PERMISSIONS = 0755;
constexpr uint16_t FILE_PERMISSIONS = 0644;
constexpr uint32_t ANY_EXECUTE = S_IXUSR | S_IXGRP | S_IXOTH;
constexpr uint64_t BLOCK_SIZE = 4096;
constexpr uint64_t SECTOR_SIZE = 512;

struct listing {
  std::string path;
  std::vector<plain_entry> entries;
  size_t next = 0;
  os_dirent current{};
};

listing& listing_of(void* dir) { return *static_cast<listing*>(dir); }

// Rounds up: 513 bytes take 2 sectors of 512, and 0 bytes take none.
uint64_t blocks_for(uint64_t bytes, uint64_t block_size) { return (bytes + block_size - 1) / block_size; }

/// `dir` has no '/' at its end, so the root is empty.
std::string path_in(const std::string& dir, const std::string& name) {
  if (name == ".") return dir;
  // For "/a/b" this gives "/a". In the root there is no '/' to find and the whole empty string
  // comes back, so the root is its own parent.
  if (name == "..") return dir.substr(0, dir.rfind('/'));
  return dir + '/' + name;
}

}  // namespace

bool is_child_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.size() <= NAME_MAX && !sv_contains(name, '/') &&
         !sv_contains(name, '\0');
}

os_file_stat plain_status(const plain_entry& entry, std::string_view path) {
  // Slashes at either end do not count, so "/a/" and "a" hash to the same inode number.
  const std::string_view name = sv_trim(path, "/");
  const uint32_t permissions = entry.permissions.value_or(entry.is_dir ? DIR_PERMISSIONS : FILE_PERMISSIONS);
  const os_timespec time{.sec = entry.modified};
  return {.type = entry.is_dir ? OS_FILE_TYPE_DIR : OS_FILE_TYPE_FILE,
          .mode = (entry.is_dir ? S_IFDIR : S_IFREG) | permissions,
          .size = entry.size,
          .atime = time,
          .mtime = time,
          .ctime = time,
          // For a directory, 1 tells tools that the count says nothing about its subdirectories.
          .nlink = 1,
          .ino = std::max<uint64_t>(hash_crc64(name.data(), name.size(), 0), 1),
          .blksize = BLOCK_SIZE,
          .blocks = blocks_for(entry.size, SECTOR_SIZE)};
}

// Read permission is never refused. Writing is judged first and by `writable` alone, whatever the
// mode bits say; for execution one bit of any class is enough.
int plain_access(const os_file_stat& status, uint32_t mask, bool writable, verr_info* err) {
  const bool executable = os_file_type_is_dir(status.type) || (status.mode & ANY_EXECUTE) != 0;
  if ((mask & W_OK) != 0 && !writable) {
    VERR_SET_CODE(err, VERR_WRITE_PROTECTED);
    return -1;
  }
  if ((mask & X_OK) != 0 && !executable) {
    VERR_SET_CODE(err, VERR_NO_ACCESS);
    return -1;
  }
  return 0;
}

void* plain_listing_new(std::string_view path, std::vector<plain_entry> entries, verr_info* err) {
  // Must run before "." and ".." are put in front, since those two would fail this check
  // themselves.
  if (const auto bad = std::ranges::find_if_not(entries, is_child_name, &plain_entry::name); bad != entries.end()) {
    VERR_SET(err, VERR_DEVICE_IO, "invalid name [%s] in a listing", bad->name.c_str());
    return nullptr;
  }
  entries.insert(entries.begin(), {{.name = ".", .is_dir = true}, {.name = "..", .is_dir = true}});
  listing* const dir = os_new<listing>();
  if (dir == nullptr) return nullptr;
  dir->path = sv_trim_right(path, "/");
  dir->entries = std::move(entries);
  return dir;
}

os_dirent* plain_readdir(void* dir) {
  listing& list = listing_of(dir);
  if (list.next >= list.entries.size()) return nullptr;
  const plain_entry& entry = list.entries[list.next++];
  list.current.stat = plain_status(entry, path_in(list.path, entry.name));
  sv_store_cut(list.current.name, sizeof list.current.name, entry.name);
  // The record belongs to the listing: the next call overwrites it, and plain_closedir() frees it.
  return &list.current;
}

int plain_seekdir(void* dir, int64_t position) {
  listing& list = listing_of(dir);
  if (position < 0) return -1;
  // A position past the end is cut to the end, where plain_readdir() answers null. Position 2 is
  // the first real entry, after "." and "..".
  list.next = std::min<uint64_t>(position, list.entries.size());
  return 0;
}

int64_t plain_telldir(void* dir) { return static_cast<int64_t>(listing_of(dir).next); }

int plain_closedir(void* dir) {
  os_delete(&listing_of(dir));
  return 0;
}

os_statfs plain_statvfs(uint64_t used_bytes) {
  return {.bsize = BLOCK_SIZE, .frsize = BLOCK_SIZE, .blocks = blocks_for(used_bytes, BLOCK_SIZE), .namemax = NAME_MAX};
}

os_volume_info plain_volume_info(const char* fs_name, uint64_t used_bytes) {
  os_volume_info info{.name_len = NAME_MAX, .total_bytes = used_bytes};
  sv_store_cut(info.fs_name, sizeof info.fs_name, fs_name);
  return info;
}
