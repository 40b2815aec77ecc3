/*
 * Edits texts in place, mostly by choosing the part to keep as a view into the text and letting
 * str_shrink_to make that the whole text. Deletions by position meet in str_del_range, and those
 * by character use the standard remove algorithms and write a new NUL at the end they answer.
 * Results that may grow are built apart first and then stored within a given size.
 */
#include "libpal/string/edit.h"

#include <algorithm>
#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/string/store.h"
#include "libpal/string/view.h"

namespace {

char* end_of(char* text) { return text + std::strlen(text); }

}  // namespace

bool str_is_space(char c) { return sv_contains(WHITE_SPACE, c); }

bool str_is_quote(char c) { return c == '"' || c == '\''; }

char* str_trim(char* text) { return str_trim_imp(text, str_is_space, '\0'); }

char* str_trim_quotes(char* text) { return str_trim_imp(text, str_is_quote, '\0'); }

char* str_trim_chr(char* text, char c) { return str_trim_imp(text, nullptr, c); }

char* str_trim_imp(char* text, bool (*in_class)(char), char c) {
  // `c` counts only without a predicate, which is why the callers that pass one give a dummy NUL.
  const auto is_trimmed = [=](char edge) { return in_class != nullptr ? in_class(edge) : edge == c; };
  std::string_view kept = text;
  while (!kept.empty() && is_trimmed(kept.front())) kept.remove_prefix(1);
  while (!kept.empty() && is_trimmed(kept.back())) kept.remove_suffix(1);
  return str_shrink_to(text, kept);
}

char* str_rtrim_blank(char* text) { return str_rtrim_set(text, " \t\v\f"); }

char* str_rtrim_set(char* text, const char* set) { return str_shrink_to(text, sv_trim_right(text, set)); }

// The view of length 1 stands in for a set, as `c` has no NUL behind it.
char* str_rtrim_chr(char* text, char c) { return str_shrink_to(text, sv_trim_right(text, {&c, 1})); }

char* str_delchar(char* text, char c) {
  *std::remove(text, end_of(text), c) = '\0';
  return text;
}

char* str_delchars(char* text, const char* set) {
  *std::remove_if(text, end_of(text), [set](char c) { return sv_contains(set, c); }) = '\0';
  return text;
}

char* str_delchars2(char* text, const char* set) { return str_delchars(text, set); }

char* str_rdelchar(char* text, char c) {
  PL_ASSERT(text != nullptr, "str!=NULL");
  // Without a match rfind answers npos, which str_del_range treats as an offset past the end and
  // ignores.
  return str_del_range(text, std::string_view{text}.rfind(c), 1);
}

// Two neighbours count as equal only when both are `c`, so other repeated characters stay: "aa//b"
// with '/' becomes "aa/b".
char* str_squeeze_chr(char* text, char c) {
  *std::unique(text, end_of(text), [c](char a, char b) { return a == c && b == c; }) = '\0';
  return text;
}

char* str_drop_ends(char* text) {
  const std::string_view whole = text;
  // A text of one or two characters has nothing between its ends and becomes empty.
  return str_shrink_to(text, whole.size() > 2 ? whole.substr(1, whole.size() - 2) : "");
}

char* str_strip_pair(char* text, char first, char last) { return str_shrink_to(text, sv_unwrap(text, first, last)); }

// An unwrapped view starts one character further on, so a changed start is the sign of a pair.
bool str_is_wrapped(const char* text, char first, char last) { return sv_unwrap(text, first, last).data() != text; }

char* str_del_str_exist_tail(char* text, const char* suffix) {
  if (std::string_view{text}.ends_with(suffix)) *(end_of(text) - std::strlen(suffix)) = '\0';
  return text;
}

char* str_del_range(char* text, size_t offset, size_t count) {
  const std::string_view whole = text;
  if (offset >= whole.size()) return text;
  // The minimum keeps `offset + count` from overflowing or passing the end. In "abcdef", offset 2
  // and count 3 move "f" to offset 2 and give "abf"; a huge count just cuts the text at 2.
  str_shrink_to(text + offset, whole.substr(offset + std::min(count, whole.size() - offset)));
  return text;
}

char* str_copy_del_range(char* out, const char* text, size_t offset, size_t count) {
  // memmove allows `out` and `text` to overlap.
  std::memmove(out, text, std::strlen(text) + 1);
  return str_del_range(out, offset, count);
}

bool str_del_substr(char* text, const char* sub) {
  const size_t at = std::string_view{text}.find(sub);
  // An empty `sub` is found at 0, but counts as absent.
  if (at == std::string_view::npos || *sub == '\0') return false;
  str_del_range(text, at, std::strlen(sub));
  return true;
}

char* str_wipe(char* text) {
  // The length comes from the first NUL, so a secret has to be wiped before its text is shortened.
  if (text != nullptr) explicit_bzero(text, std::strlen(text));
  return text;
}

char* str_tolower(char* text) {
  std::transform(text, end_of(text), text, ascii_lower);
  return text;
}

char* str_toupper(char* text) {
  std::transform(text, end_of(text), text, ascii_upper);
  return text;
}

char* str_reverse(char* text) {
  std::reverse(text, end_of(text));
  return text;
}

char* str_prepend(char* text, size_t size, const char* prefix) {
  // The sum is a separate string, so storing it cannot overwrite text still to be read.
  return str_stored(text, size, std::string{prefix} + text);
}

int str_add_chr_not_exist_tail(char* text, size_t size, char c) {
  const std::string_view whole = text;
  if (whole.ends_with(c)) return 0;
  if (!PL_VERIFY(size >= 2, "len+1 <= slen || slen >= 2")) return -1;
  // Leaves room for `c` and the NUL. With `size` 5, "ab" gets `c` at 2, while "abcd" gets it at 3
  // in place of 'd'.
  const size_t at = std::min(whole.size(), size - 2);
  text[at] = c;
  text[at + 1] = '\0';
  return 0;
}

char* str_rejoin_sep(char* text, const char* separators) {
  // The old length is the only room known: "a,b" with ",;" would become "a,;b" and is stored as
  // "a,;".
  return sv_store_cut(text, std::strlen(text) + 1, sv_join(sv_split(text, separators), separators));
}
