// Short forms of the calls on a volume.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "libvfs/path_commands.h"

inline constexpr pl_oflags CREATE_TO_WRITE = PL_O_WRONLY | PL_O_CREAT | PL_O_TRUNC;

inline vfs_volume_ptr mount_volume(const std::string& url) {
  verr_info err{};
  vfs_volume_ptr vol{vfs_mount(url.c_str(), &err)};
  EXPECT_TRUE(vol) << verr_info_msg(&err);
  return vol;
}

// The mode 0644 matters only when the flags let the open create the file. A failed open is
// reported yet still returned as null, so the test goes on.
inline vfs_file_ptr open_in(const vfs_volume_ptr& vol, const std::string& path, pl_oflags flags) {
  vfs_file_ptr file{vfs_open2(vol.get(), path.c_str(), flags, 0644)};
  EXPECT_TRUE(file) << path << ": " << vfs_get_errstr(vol.get());
  return file;
}

// A short read shortens the result: if three mebibytes are asked for and four bytes come, the
// string has four.
inline std::string read_at(const vfs_file_ptr& file, size_t size, int64_t offset) {
  std::string bytes(size, '\0');
  const ssize_t count = vfs_read(file.get(), bytes.data(), size, offset);
  EXPECT_GE(count, 0) << vfs_get_errstr(file.get());
  return bytes.substr(0, count);
}

// A short write counts as a failure here, just as an error does.
inline void write_at(const vfs_file_ptr& file, std::string_view bytes, int64_t offset) {
  EXPECT_EQ(vfs_write(file.get(), bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()))
      << vfs_get_errstr(file.get());
}

/// The errno of a call on `vol` that has just answered `result`; 0 when it succeeded.
inline int errno_in(const vfs_volume_ptr& vol, int64_t result) { return result < 0 ? vfs_get_errno(vol.get()) : 0; }
