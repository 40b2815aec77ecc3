// Tests on a text, searches in it and copies from it. The forms with an "i" ignore the case of ASCII letters.
// A search answers a pointer into its text, or null.
#pragma once

#include <cstddef>

bool str_starts_with(const char* text, const char* prefix);
bool str_istarts_with(const char* text, const char* prefix);
bool str_ends_with(const char* text, const char* suffix);
bool str_iends_with(const char* text, const char* suffix);

const char* str_istr(const char* text, const char* sub);
/// The last occurrence.
const char* str_rstr(const char* text, const char* sub);

/// The first occurrence without a letter or digit beside it. An empty word is never found.
const char* str_find_word(const char* text, const char* word);
const char* str_ifind_word(const char* text, const char* word);
/// Looks at the first occurrence only, and sets `*next` to its end, or to null when there is none.
const char* str_find_word_once(const char* text, const char* word, const char** next, bool nocase);

/// The first occurrence of the first character of `set` that the text holds.
const char* str_chr_any(const char* text, const char* set);
/// The last character of the text that is in `set`.
const char* str_rchr_any(const char* text, const char* set);
/// `n` counts from 1.
const char* str_chr_nth(const char* text, char c, size_t n);
size_t str_count_chr(const char* text, char c);
size_t str_count_in_set(const char* text, const char* set);
bool str_is_all_chr(const char* text, char c);

/// Answers 0 when `word` is an item of `list`, else -1.
int str_in_sep_list(const char* word, const char* list, char separator);

/// The first white space, or the end.
const char* str_skip_nonspace(const char* text);

inline constexpr char UTF8_BOM[] = "\xEF\xBB\xBF";
const char* str_skip_utf8_bom(const char* text);

/// Copies the text up to its first separator, and answers that separator or the end. A token that does not fit is
/// logged and gives null.
const char* str_ctok(const char* text, const char* separators, char* out, size_t size);

/// New texts for os_free. A null first argument, or a `c` of 0, gives null.
[[nodiscard]] char* str_concat_alloc(const char* a, const char* b);
[[nodiscard]] char* str_append_chr_alloc(const char* text, char c);

/// Logs every offset of `a` at which `b` differs.
void str_cmp_show_dbg(const char* a, const char* b);
