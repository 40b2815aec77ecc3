#include "libpal/string/str_buf.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "libpal/memory/alloc.h"
#include "libpal/string/replace.h"

namespace {

constexpr uint32_t FIRST_CAPACITY = 4096;
/// Below this the storage grows four-fold, from here on two-fold.
constexpr uint32_t SLOW_GROWTH_CAPACITY = 0x10000;

/// Makes room for `extra` more bytes and the NUL.
bool reserve(str_buf* buf, size_t extra) {
  uint32_t needed = 0;
  if (__builtin_add_overflow(extra, buf->len + 1, &needed)) return false;
  if (needed <= buf->cap) return true;

  uint32_t cap = buf->cap;
  while (cap <= needed) {
    if (__builtin_mul_overflow(cap, cap < SLOW_GROWTH_CAPACITY ? 4 : 2, &cap)) return false;
  }
  char* const data = static_cast<char*>(os_realloc(buf->data, cap));
  if (data == nullptr) return false;

  std::fill(data + buf->cap, data + cap, '\0');
  buf->data = data;
  buf->cap = cap;
  return true;
}

}  // namespace

str_buf* str_buf_new() {
  os_text data{static_cast<char*>(os_zalloc(FIRST_CAPACITY))};
  os_object<str_buf> buf = os_make<str_buf>();
  if (!data || !buf) return nullptr;
  *buf = {.data = data.release(), .len = 0, .cap = FIRST_CAPACITY};
  return buf.release();
}

int str_buf_free(str_buf* buf) {
  if (buf != nullptr) os_free(buf->data);
  os_delete(buf);
  return 0;
}

char* str_buf_take(str_buf* buf) {
  const str_buf_ptr owner{buf};
  return buf->len > 0 ? std::exchange(buf->data, nullptr) : nullptr;
}

char* str_buf_take_str(str_buf* buf) {
  char* const text = str_buf_take(buf);
  return text != nullptr ? text : os_strdup("");
}

int str_buf_reset(str_buf* buf) {
  buf->len = 0;
  buf->data[0] = buf->data[1] = '\0';
  return 0;
}

char* str_buf_data(const str_buf* buf) { return buf->len > 0 ? buf->data : nullptr; }

int str_buf_append(str_buf* buf, const void* bytes, size_t size) {
  if (size == 0) return 0;
  if (!reserve(buf, size)) return -1;
  std::memcpy(buf->data + buf->len, bytes, size);
  buf->len += size;
  buf->data[buf->len] = '\0';
  return 0;
}

int str_buf_append_str(str_buf* buf, const char* text) { return str_buf_append(buf, text, std::strlen(text)); }

int str_buf_append_chr(str_buf* buf, char c) { return str_buf_append(buf, &c, 1); }

int str_buf_add_chr_not_exist_tail(str_buf* buf, char c) {
  return std::string_view{buf->data, buf->len}.ends_with(c) ? 0 : str_buf_append_chr(buf, c);
}

int str_buf_vprintf(str_buf* buf, const char* fmt, va_list args) {
  char* formatted = nullptr;
  const int len = os_vasprintf(&formatted, fmt, args);
  const os_text owner{formatted};
  return len >= 0 && str_buf_append(buf, formatted, len) == 0 ? len : -1;
}

int str_buf_printf(str_buf* buf, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int len = str_buf_vprintf(buf, fmt, args);
  va_end(args);
  return len;
}

int str_buf_del_last_chr(str_buf* buf) {
  if (buf->len == 0) return -1;
  str_buf_drop_tail(buf, 1);
  return 0;
}

void str_buf_drop_tail(str_buf* buf, size_t count) {
  count = std::min<size_t>(count, buf->len);
  buf->len -= count;
  std::fill_n(buf->data + buf->len, count, '\0');
}

int str_buf_replace(str_buf* buf, const char* from, const char* to) {
  const os_text replaced{str_relace(buf->data, from, to)};
  if (!replaced) return -1;
  const size_t len = std::strlen(replaced.get());
  if (len > buf->len && !reserve(buf, len - buf->len)) return -1;
  str_buf_reset(buf);
  return str_buf_append(buf, replaced.get(), len);
}
