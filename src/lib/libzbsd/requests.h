// One routine for each request kind, with its rules and its choice between generations. They leave the error record
// to their callers. `fd` is a descriptor on the server, or 0 for the connection itself.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "libpal/os/file_control.h"
#include "libpal/os/volume.h"
#include "libzbsd/handles.h"

/// In place of an offset: the descriptor's own position.
inline constexpr int64_t ZBSD_AT_POSITION = -1;

/// The arguments of a wide open.
struct zbsd_wopen_args {
  uint32_t desire_access;
  uint32_t share_mode;
  uint32_t creat_disp;
  uint32_t flag_attrib;
  uint64_t temp_handle;
};

/// Chooses between the password and the key by the server's answer to a probe.
zbsd_status zbsd_login(zbsd_cli* cli, const char* user, const char* password);
zbsd_status cli_init1(zbsd_cli* cli, const char* user, const char* password);
zbsd_status cli_init3(zbsd_cli* cli, const char* user, const char* password);
zbsd_status cli_exit(zbsd_cli* cli);

/// A text that does not fit leaves `out` empty.
zbsd_status cli_info(zbsd_cli* cli, std::span<char> out);
zbsd_status cli_lsblk(zbsd_cli* cli, std::span<char> out);
zbsd_status cli_statfs(zbsd_cli* cli, const char* path, os_volume_info* out);

/// Both fill the whole record. An old server sends no inode number, so `path` stands in for it.
zbsd_status cli_stat_get(zbsd_cli* cli, const char* path, bool follow_link, os_file_stat* out);
zbsd_status cli_fstat(zbsd_cli* cli, uint64_t fd, std::string_view path, os_file_stat* out);
zbsd_status cli_setxattr(zbsd_cli* cli, const char* path, const char* name, std::string_view value, int flags);

zbsd_status cli_open(zbsd_cli* cli, const char* path, uint32_t mode, uint64_t* fd);
zbsd_status cli_open2(zbsd_cli* cli, const char* path, uint32_t flag, uint32_t mode, uint64_t* fd);
zbsd_status cli_wopen(zbsd_cli* cli, const char* path, const zbsd_wopen_args& args, uint64_t* fd);
zbsd_status cli_close(zbsd_cli* cli, uint64_t fd);
zbsd_status cli_fsync(zbsd_cli* cli, uint64_t fd);
zbsd_status cli_seek(zbsd_cli* cli, uint64_t fd, int64_t offset, int whence, int64_t* position);
zbsd_status cli_ftruncate(zbsd_cli* cli, uint64_t fd, int64_t length);
zbsd_status cli_extents(zbsd_cli* cli, uint64_t fd, os_file_info* out);
zbsd_status cli_futime(zbsd_cli* cli, uint64_t fd, const os_file_times& times);
zbsd_status cli_flock(zbsd_cli* cli, uint64_t fd, const os_file_range& lock);

/// Asks for `len` bytes, and gives how many came. With `packed_len` they are left packed, and `buf` holds twice `len`.
zbsd_status cli_read_imp(zbsd_cli* cli, uint64_t fd, char* buf, size_t len, int64_t offset, size_t* got,
                         size_t* packed_len = nullptr);
/// Gives how many of the `len` plain bytes were written. With `packed`, `data` is their packed form.
zbsd_status cli_write_imp(zbsd_cli* cli, uint64_t fd, std::string_view data, bool packed, size_t len, int64_t offset,
                          size_t* written);
zbsd_status cli_pwritex(zbsd_cli* cli, uint64_t fd, uint32_t mode, size_t len, int64_t offset, size_t* written);

zbsd_status cli_opendir(zbsd_cli* cli, const char* path, const char* pattern, uint64_t* fd);
/// Unpacks the next lines into `buf`, which `text` then points into.
zbsd_status cli_readdir(zbsd_cli* cli, uint64_t fd, std::span<char> buf, std::string_view* text);
zbsd_status cli_closedir(zbsd_cli* cli, uint64_t fd);

zbsd_status cli_file_ioctl(zbsd_cli* cli, uint64_t fd, int32_t cmd, std::string_view data);
/// `out`, which may be null, is cut to `out_size` and valid until the next request.
zbsd_status cli_ioctl2(zbsd_cli* cli, uint64_t fd, int32_t cmd, std::string_view data, size_t out_size = 0,
                       std::string_view* out = nullptr);

/// A text as the data of a command, which includes its NUL.
inline std::string_view zbsd_text_data(const char* text) { return {text, std::string_view{text}.size() + 1}; }
