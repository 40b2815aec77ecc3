// The built-in back-ends of os_file. Private to the file layer.
#pragma once

#include <fcntl.h>

#include <string_view>

#include "libpal/os/file.h"

constexpr os_handle os_handle_of_fd(int fd) { return fd >= 0 ? static_cast<os_handle>(fd) + 1 : 0; }
constexpr int os_handle_to_fd(os_handle file) { return static_cast<int>(file) - 1; }

extern const os_file_ops os_local_file_ops;
extern const os_file_ops os_xattr_file_ops;

/// The back-end that "/dev/" and this name select, or null.
const os_file_ops* os_file_vdev_find(std::string_view name);

/// Each is one open of the path as it stands, relative to `dir` when it is not absolute: no directory is made.
os_handle os_local_file_open(const char* path, os_file_flags flags, int more_host_flags, int dir = AT_FDCWD);
os_handle os_local_file_open_posix(const char* path, int host_flags, mode_t mode, int dir = AT_FDCWD);

int64_t os_local_file_size(os_handle file);
bool os_local_file_ioctl(os_handle file, int code, void* arg, size_t arg_size);

/// Both measure by positional reads, so they leave the offset alone, and only what can seek, so they take nothing out
/// of a FIFO, a terminal or a device that hands out records. They answer 0 when they find nothing.
int64_t os_local_file_size_probe(int fd);
uint32_t os_local_file_block_probe(int fd);

/// The block size of whatever tells no better one.
inline constexpr uint32_t OS_DEFAULT_BLOCK_SIZE = 512;
