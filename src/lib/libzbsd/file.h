// Files on the server. Paths are the server's own. handles.h says how calls answer.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "libpal/os/file_flags.h"
#include "libzbsd/handles.h"
#include "libzbsd/requests.h"

[[nodiscard]] zbsd_file* zbsd_cli_open(zbsd_handle* handle, const char* path, os_file_flags mode);
[[nodiscard]] zbsd_file* zbsd_cli_open2(zbsd_handle* handle, const char* path, pl_oflags flag, uint32_t mode);
[[nodiscard]] zbsd_file* zbsd_cli_wopen(zbsd_handle* handle, const char* path, const zbsd_wopen_args& args);
/// Frees the handle also when it fails.
int zbsd_cli_close(zbsd_file* file);

// An offset may be ZBSD_AT_POSITION.

/// One request for each block. Answers fewer bytes than asked only at the end of the file.
ssize_t zbsd_cli_read(zbsd_file* file, void* buf, size_t len, int64_t offset);
/// One request for each block. When a later block fails, it answers the bytes that the server has confirmed and leaves
/// the failure in the error record, so that no caller sends them a second time.
ssize_t zbsd_cli_write(zbsd_file* file, const void* data, size_t len, int64_t offset);

/// One request each, with the data in the codec's packed form. `len` and the answer count plain bytes; `buf` must hold
/// twice `len`.
ssize_t zbsd_cli_read_raw(zbsd_file* file, void* buf, size_t len, int64_t offset, size_t* packed_len);
ssize_t zbsd_cli_write_raw(zbsd_file* file, const void* packed, size_t packed_len, size_t len, int64_t offset);

/// Has the server write `len` bytes that are not sent.
ssize_t zbsd_cli_pwritex(zbsd_file* file, uint32_t mode, size_t len, int64_t offset);

int zbsd_cli_fsync(zbsd_file* file);
int64_t zbsd_cli_lseek(zbsd_file* file, int64_t offset, int whence);
int zbsd_cli_ftruncate(zbsd_file* file, int64_t length);
int zbsd_cli_fstat(zbsd_file* file, os_file_stat* out);
int zbsd_cli_futime(zbsd_file* file, const os_file_times* times);
int zbsd_cli_flock(zbsd_file* file, uint32_t kind, uint64_t offset, uint64_t length);
/// As the server sees them.
int64_t zbsd_cli_get_length(zbsd_file* file);
int64_t zbsd_cli_get_offset(zbsd_file* file);

int zbsd_cli_fchmod(zbsd_file* file, uint32_t mode);
int zbsd_cli_fchown(zbsd_file* file, uint32_t uid, uint32_t gid);
int zbsd_cli_fctl_text(zbsd_file* file, const char* text, uint32_t number);
int zbsd_cli_set_remove_on_close(zbsd_file* file, bool remove);
/// How long the server itself may wait for the file.
int zbsd_cli_set_fd_read_timeout(zbsd_file* file, int ms);
int zbsd_cli_set_fd_write_timeout(zbsd_file* file, int ms);
