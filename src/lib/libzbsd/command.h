// Numbered commands, which carry whatever has no request kind of its own. handles.h says how calls answer.
// A command goes with the descriptor of the handle that it is given.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

#include "libzbsd/handles.h"

/// As a length: the data is a text, which is sent with its NUL.
inline constexpr ssize_t ZBSD_WHOLE_TEXT = -1;
inline constexpr size_t ZBSD_NUMBER_ANSWER_SIZE = 512;

/// Sends a command of zbsd_ioctl. It also takes five control codes of os_file, with their records in `data`:
/// OS_FILE_GET_INFO, OS_FILE_GET_ERROR_CLASS, OS_FILE_GET_STAT, OS_FILE_SET_TIMES and OS_FILE_LOCK_RANGE.
int zbsd_cli_hctl(zbsd_handle* handle, int32_t code, void* data, ssize_t len);

/// Sends a command of zbsd_ioctl2, and copies what comes back, cut to `out_size`. `out_len` may be null.
int zbsd_cli_ioctl2(zbsd_handle* handle, int32_t cmd, const void* data, ssize_t len, void* out, size_t out_size,
                    size_t* out_len);
/// The same without the copy: `out` is valid until the next request.
int zbsd_cli_ioctl2_ref(zbsd_handle* handle, int32_t cmd, const void* data, ssize_t len, size_t out_size,
                        std::string_view* out);

/// The data of a command: a text whose fields stand between tabs, or none at all.
class zbsd_command_text {
 public:
  zbsd_command_text() { text_[0] = '\0'; }
  [[gnu::format(printf, 2, 3)]] explicit zbsd_command_text(const char* fmt, ...);

  /// Not VERR_OK when the text is too long, or when a tab inside a field would make the server read other fields.
  verrno fault() const { return fault_; }
  std::string_view data() const { return {text_, size_}; }

 private:
  verrno fault_ = VERR_OK;
  size_t size_ = 0;
  char text_[3 * PL_MAX_PATH];
};

/// Each refuses a faulty text before anything is sent. zbsd_cli_query's `out` is as for zbsd_cli_ioctl2_ref.
int zbsd_cli_command(zbsd_handle* handle, zbsd_ioctl cmd, const zbsd_command_text& text = {});
int zbsd_cli_query(zbsd_handle* handle, zbsd_ioctl2 cmd, const zbsd_command_text& text = {}, size_t out_size = 0,
                   std::string_view* out = nullptr);
/// Stores the answer as a terminated text, cut to fit, and answers its length.
int zbsd_cli_query_text(zbsd_handle* handle, zbsd_ioctl2 cmd, const zbsd_command_text& text, char* buf, size_t size);
/// For an answer of one number, which it must be.
int zbsd_cli_query_number(zbsd_handle* handle, zbsd_ioctl2 cmd, const zbsd_command_text& text, int base, uint64_t* out);

/// False, with the error record filled, when the last component of `path` holds a tab or a line feed: no command
/// could name such a file again, and no listing could show it.
[[nodiscard]] bool zbsd_cli_check_new_name(zbsd_handle* handle, std::string_view path);
