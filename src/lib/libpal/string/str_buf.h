// A growable text. One thread uses a builder at a time. A routine that answers -1 has left the builder as it was.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"

/// `data[len]` is always NUL, and `len` is below `cap`.
struct str_buf {
  char* data;
  uint32_t len;
  uint32_t cap;
};

[[nodiscard]] str_buf* str_buf_new();
int str_buf_free(str_buf* buf);
using str_buf_ptr = pl_owner<str_buf, str_buf_free>;

/// Frees the builder and hands its text to the caller, who frees it with os_free. An empty builder gives null.
[[nodiscard]] char* str_buf_take(str_buf* buf);
/// As str_buf_take, but an empty builder gives an empty text.
[[nodiscard]] char* str_buf_take_str(str_buf* buf);

/// Empties the text and keeps the storage.
int str_buf_reset(str_buf* buf);
/// The text, or null when it is empty.
char* str_buf_data(const str_buf* buf);

/// `bytes` must not lie inside the builder.
int str_buf_append(str_buf* buf, const void* bytes, size_t size);
int str_buf_append_str(str_buf* buf, const char* text);
int str_buf_append_chr(str_buf* buf, char c);
/// Appends `c` unless the text already ends with it.
int str_buf_add_chr_not_exist_tail(str_buf* buf, char c);
/// Answers the length appended, or -1.
[[gnu::format(printf, 2, 3)]] int str_buf_printf(str_buf* buf, const char* fmt, ...);
[[gnu::format(printf, 2, 0)]] int str_buf_vprintf(str_buf* buf, const char* fmt, va_list args);

/// Answers -1 when the text is empty.
int str_buf_del_last_chr(str_buf* buf);
void str_buf_drop_tail(str_buf* buf, size_t count);
/// Replaces every occurrence of `from`.
int str_buf_replace(str_buf* buf, const char* from, const char* to);
