#include "libzbsd/command.h"

#include <algorithm>
#include <cstdarg>

#include "libpal/string/view.h"
#include "libzbsd/connection.h"
#include "libzbsd/reply_text.h"
#include "libzbsd/requests.h"
#include "libzbsd/transport.h"

namespace {

std::string_view data_of(const void* data, ssize_t len) {
  const char* const bytes = static_cast<const char*>(data);
  if (bytes == nullptr) return {};
  return len < 0 ? zbsd_text_data(bytes) : std::string_view{bytes, static_cast<size_t>(len)};
}

std::string_view path_of(const zbsd_handle* handle) {
  if (handle->type == ZBSD_HANDLE_CLI) return {};
  return static_cast<const zbsd_open_handle*>(handle)->path;
}

}  // namespace

int zbsd_cli_hctl(zbsd_handle* handle, int32_t code, void* data, ssize_t len) {
  if (code == OS_FILE_GET_ERROR_CLASS) {
    const zbsd_cli* const cli = cli_get_ctx(handle);
    if (cli == nullptr) return -1;
    *static_cast<uint32_t*>(data) = os_file_error_class(cli->os_type, cli->server_errno);
    return 0;
  }
  return cli_run(handle, [&](zbsd_cli* cli, uint64_t fd) {
    switch (code) {
      case OS_FILE_GET_INFO: return cli_extents(cli, fd, static_cast<os_file_info*>(data));
      case OS_FILE_GET_STAT: return cli_fstat(cli, fd, path_of(handle), static_cast<os_file_stat*>(data));
      case OS_FILE_SET_TIMES: return cli_futime(cli, fd, *static_cast<const os_file_times*>(data));
      case OS_FILE_LOCK_RANGE: return cli_flock(cli, fd, *static_cast<const os_file_range*>(data));
      default: return cli_file_ioctl(cli, fd, code, data_of(data, len));
    }
  });
}

int zbsd_cli_ioctl2_ref(zbsd_handle* handle, int32_t cmd, const void* data, ssize_t len, size_t out_size,
                        std::string_view* out) {
  return cli_run(
      handle, [&](zbsd_cli* cli, uint64_t fd) { return cli_ioctl2(cli, fd, cmd, data_of(data, len), out_size, out); });
}

int zbsd_cli_ioctl2(zbsd_handle* handle, int32_t cmd, const void* data, ssize_t len, void* out, size_t out_size,
                    size_t* out_len) {
  std::string_view answer;
  if (zbsd_cli_ioctl2_ref(handle, cmd, data, len, out_size, &answer) != 0) return -1;
  std::ranges::copy(answer, static_cast<char*>(out));
  if (out_len != nullptr) *out_len = answer.size();
  return 0;
}

zbsd_command_text::zbsd_command_text(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int len = os_vsnprintf(text_, sizeof text_, fmt, args);
  va_end(args);
  if (len < 0 || static_cast<size_t>(len) >= sizeof text_) {
    fault_ = VERR_NAME_TOO_LONG;
    return;
  }

  size_ = len + 1;
  const auto separators = std::ranges::count(std::string_view{fmt}, '\t');
  if (separators != 0 && std::ranges::count(data(), '\t') != separators) fault_ = VERR_BAD_ARGUMENT;
}

int zbsd_cli_command(zbsd_handle* handle, zbsd_ioctl cmd, const zbsd_command_text& text) {
  if (text.fault() != VERR_OK) return zbsd_cli_set_last_errno(handle, text.fault());
  return cli_run(handle, [&](zbsd_cli* cli, uint64_t fd) { return cli_file_ioctl(cli, fd, cmd, text.data()); });
}

int zbsd_cli_query(zbsd_handle* handle, zbsd_ioctl2 cmd, const zbsd_command_text& text, size_t out_size,
                   std::string_view* out) {
  if (text.fault() != VERR_OK) return zbsd_cli_set_last_errno(handle, text.fault());
  return zbsd_cli_ioctl2_ref(handle, cmd, text.data().data(), std::ssize(text.data()), out_size, out);
}

int zbsd_cli_query_text(zbsd_handle* handle, zbsd_ioctl2 cmd, const zbsd_command_text& text, char* buf, size_t size) {
  std::string_view answer;
  if (zbsd_cli_query(handle, cmd, text, size, &answer) != 0) return -1;
  return static_cast<int>(zbsd_copy_text(answer, {buf, size}));
}

int zbsd_cli_query_number(zbsd_handle* handle, zbsd_ioctl2 cmd, const zbsd_command_text& text, int base,
                          uint64_t* out) {
  std::string_view answer;
  if (zbsd_cli_query(handle, cmd, text, ZBSD_NUMBER_ANSWER_SIZE, &answer) != 0) return -1;
  const std::optional<uint64_t> number = zbsd_parse_number(answer, base);
  if (!number) return zbsd_cli_set_last_error(cli_get_ctx(handle), ZBSD_DATA_ERROR);
  *out = *number;
  return 0;
}

bool zbsd_cli_check_new_name(zbsd_handle* handle, std::string_view path) {
  const std::string_view trimmed = sv_trim_right(path, "/");
  if (!sv_contains_any(trimmed.substr(trimmed.rfind('/') + 1), "\t\n")) return true;
  zbsd_cli_set_last_errno(handle, VERR_BAD_ARGUMENT);
  return false;
}
