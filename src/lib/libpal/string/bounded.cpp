/*
 * Funnels the strict and the cutting forms into shared workers that take a `strict` flag:
 * copy_behind for copies and appends, str_vsprintf_s_imp for formatting. The buffer is checked
 * first, because the failure paths after it write to `dest[0]`. An append measures the old text
 * with strnlen and hands on only the room behind it. The variadic forms wrap their arguments in a
 * va_list for the matching worker.
 */
#include "libpal/string/bounded.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/basic/verr.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/store.h"

namespace {

void require(bool holds, const char* condition) {
  if (holds) return;
  PL_LOG(LOG2_ERR, "expr[%s]: %s\n", "_Expr_val", condition);
  pl_assert_stop();
}

void require_buffer(const char* dest, size_t size) {
  require(dest != nullptr && size > 0, "(dest) != NULL && (size) > 0");
}

/// As require, but leaves no half-built text for a crash handler to find.
void require_or_empty(char* dest, bool holds, const char* condition) {
  // Has to come before require, which does not return from a failed check. It also relies on
  // require_buffer having accepted `dest`.
  if (!holds) dest[0] = '\0';
  require(holds, condition);
}

/// Copies `src` behind the first `used` bytes of `dest`, in one pass.
int copy_behind(char* dest, size_t size, size_t used, const char* src, bool strict) {
  require_or_empty(dest, src != nullptr, "(src) != NULL");
  // memccpy answers null only when the room ran out before a NUL was copied. The buffer is then
  // full and unterminated, so its last byte is given up for the NUL.
  if (memccpy(dest + used, src, '\0', size - used) != nullptr) return 0;
  dest[size - 1] = '\0';
  // `used` is below `size`, so the NUL just written lies behind the earlier text, and the whole
  // wanted text can still be put together for the check.
  if (!strict || str_check_room(size, std::string{dest, used} + src, src)) return 0;
  // A failed strict append loses the earlier text too, unlike strcat_vprintf, which keeps it.
  dest[0] = '\0';
  return ERANGE;
}

}  // namespace

int str_safecopy_imp(char* dest, size_t size, const char* src, bool strict) {
  require_buffer(dest, size);
  // memccpy may not work on overlapping ranges, so copying a text onto itself ends here.
  return dest == src ? 0 : copy_behind(dest, size, 0, src, strict);
}

int str_safecat_imp(char* dest, size_t size, const char* src, bool strict) {
  require_buffer(dest, size);
  const size_t used = strnlen(dest, size);
  require_or_empty(dest, used < size, "String is not null terminated");
  return copy_behind(dest, size, used, src, strict);
}

int str_safecopy(char* dest, size_t size, const char* src) { return str_safecopy_imp(dest, size, src, true); }

int str_safecopy2(char* dest, size_t size, const char* src) { return str_safecopy_imp(dest, size, src, false); }

int str_safecat(char* dest, size_t size, const char* src) { return str_safecat_imp(dest, size, src, true); }

int str_safecat2(char* dest, size_t size, const char* src) { return str_safecat_imp(dest, size, src, false); }

int str_safecat_chr(char* dest, size_t size, char c) {
  const char text[] = {c, '\0'};
  return str_safecat(dest, size, text);
}

size_t str_safecopy_len(char* dest, const char* src, size_t size) {
  str_safecopy2(dest, size, src);
  return std::strlen(dest);
}

int str_vsprintf_s_imp(char* dest, size_t size, const char* fmt, va_list args, bool strict) {
  require_buffer(dest, size);
  const int len = os_vsnprintf(dest, size, fmt, args);
  // The length excludes the NUL, so it must be below `size`: 7 characters fit a buffer of 8, while
  // 8 do not.
  if (len >= 0 && static_cast<size_t>(len) < size) return len;
  if (len >= 0 && !strict) return static_cast<int>(size - 1);

  dest[0] = '\0';
  if (len < 0) {
    PL_LOG(LOG2_ERR, "buf_size=%zu fmt=[%s] eno=[%d] [%s]\n", size, fmt, errno, os_errno_str());
  } else {
    PL_LOG(LOG2_ERR, "need_size=%u buf_size=%zu fmt=[%s]\n", len + 1U, size, fmt);
  }
  pl_dump_stack();
  return len;
}

int str_vsprintf_s(char* dest, size_t size, const char* fmt, va_list args) {
  return str_vsprintf_s_imp(dest, size, fmt, args, true);
}

int str_vsprintf_s2(char* dest, size_t size, const char* fmt, va_list args) {
  return str_vsprintf_s_imp(dest, size, fmt, args, false);
}

int strcat_vprintf(char* dest, size_t size, const char* fmt, va_list args, bool strict) {
  require_buffer(dest, size);
  const size_t used = strnlen(dest, size);
  if (used == size) return -1;
  // Only the tail is handed on, so a failure empties the addition alone. With `size` 8, "abcde"
  // and an addition of "xyz", the tail has 3 bytes: the strict form keeps "abcde" and answers 5 +
  // 3 = 8, the cutting form stores "abcdexy" and answers 7.
  const int added = str_vsprintf_s_imp(dest + used, size - used, fmt, args, strict);
  return added < 0 ? -1 : static_cast<int>(used) + added;
}

std::string str_vformat(const char* fmt, va_list args) {
  char* formatted = nullptr;
  const int len = os_vasprintf(&formatted, fmt, args);
  const os_text owner{formatted};
  return len > 0 ? std::string(formatted, len) : std::string{};
}

int str_sprintf_s(char* dest, size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int len = str_vsprintf_s(dest, size, fmt, args);
  va_end(args);
  return len;
}

int str_sprintf_s2(char* dest, size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int len = str_vsprintf_s2(dest, size, fmt, args);
  va_end(args);
  return len;
}

int strcat_printf(char* dest, size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int len = strcat_vprintf(dest, size, fmt, args, true);
  va_end(args);
  return len;
}

int strcat_printf2(char* dest, size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int len = strcat_vprintf(dest, size, fmt, args, false);
  va_end(args);
  return len;
}

std::string str_format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = str_vformat(fmt, args);
  va_end(args);
  return text;
}

char* str_get_head(const char* text, char* buf, size_t size) {
  PL_ASSERT(text != nullptr, "info!=NULL");
  PL_ASSERT(buf != nullptr, "buf!=NULL");
  PL_ASSERT(size > 0, "blen>0");
  // Cuts first and filters after, so dropped line ends are not made up for: with `size` 6,
  // "ab\ncdef" gives "abcd". A `size` of 0 would wrap here.
  const std::string_view head{text, strnlen(text, size - 1)};
  *std::ranges::copy_if(head, buf, [](char c) { return c != '\r' && c != '\n'; }).out = '\0';
  return buf;
}
