/*
 * Replaces substrings through a new string, and single characters in place. The three str_relace
 * functions share one path, which ends in a new text or in the caller's buffer.
 */
#include "libpal/string/replace.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "libpal/string/view.h"

namespace {

std::string replaced(std::string_view rest, std::string_view from, std::string_view to, size_t max_count) {
  std::string result;
  // The search goes on behind each match, so what was put in is not searched again: "aaa" with
  // "aa" to "b" gives "ba", and "a" to "aa" comes to an end.
  for (size_t count = 0; !from.empty() && (max_count == 0 || count < max_count); ++count) {
    const sv_halves cut = sv_cut(rest, from);
    if (!cut.found) break;
    result.append(cut.before).append(to);
    rest = cut.after;
  }
  result.append(rest);
  return result;
}

}  // namespace

char* str_relace(const char* text, const char* from, const char* to) {
  return str_relace_imp(text, from, to, 0, nullptr, 0);
}

char* str_relace_buf(const char* text, const char* from, const char* to, char* out, size_t size) {
  return str_relace_imp(text, from, to, 0, out, size);
}

char* str_relace_imp(const char* text, const char* from, const char* to, size_t max_count, char* out, size_t size) {
  const std::string result = replaced(text, from, to, max_count);
  if (out == nullptr) return sv_dup(result);
  return sv_store(out, size, result) ? out : nullptr;
}

char* str_replace_chr(char* text, char from, char to) { return str_replace_chr_n(text, 0, from, to); }

char* str_replace_chr_n(char* text, size_t max_count, char from, char to) {
  size_t count = 0;
  for (char* c = text; *c != '\0'; ++c) {
    if (*c != from) continue;
    *c = to;
    // The count is at least 1 when compared, so a max_count of 0 does not stop the loop and all
    // are replaced.
    if (++count == max_count) break;
  }
  return text;
}

wchar_t* wstr_replace_chr(wchar_t* text, wchar_t from, wchar_t to) {
  std::replace(text, text + std::wcslen(text), from, to);
  return text;
}

char* str_set_last_chr(char* text, char c) {
  // An empty text has no last character, and the index would fall before the buffer. With '\0' as
  // c the text becomes one shorter, which path.cpp uses to drop a separator.
  if (*text != '\0') text[std::strlen(text) - 1] = c;
  return text;
}
