// Makes a directory, a link or an empty file from a description, with its owner, mode and times.
#pragma once

#include <cstdint>

struct os_file_create_info {
  const char* link_target;
  uint32_t type;  ///< As in os_file_stat.
  uint32_t mode;
  uint32_t alt_mode;  ///< Stands in for `mode` with OS_FILE_TYPE_F_NO_MODE. The owner 0:0 then means the caller.
  uint32_t uid;
  uint32_t gid;
  int64_t atime;
  int64_t mtime;
  int64_t ctime;
};

/// A link replaces what was at the path, and a file is emptied. Answers 0, or -1 with errno.
int os_create_file_or_dir(const char* path, const os_file_create_info* info);
