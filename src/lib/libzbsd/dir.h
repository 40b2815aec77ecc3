// Directories on the server. handles.h says how calls answer.
#pragma once

#include <cstdint>

#include "libzbsd/handles.h"

/// `pattern` may be null.
[[nodiscard]] zbsd_dir* zbsd_cli_opendir2(zbsd_handle* handle, const char* path, const char* pattern);
[[nodiscard]] zbsd_dir* zbsd_cli_opendir(zbsd_handle* handle, const char* path);
/// Frees the handle also when it fails.
int zbsd_cli_closedir(zbsd_dir* dir);

/// The next entry, valid until the next call. Null is the end when the error record is clear. A malformed line is
/// passed over, and the listing then ends in a failure.
os_dirent* zbsd_cli_readdir(zbsd_dir* dir);
int64_t zbsd_cli_telldir(zbsd_dir* dir);
int zbsd_cli_seekdir(zbsd_dir* dir, uint64_t position);
