// Trimming, deleting and other changes to a text in place. A routine that answers a pointer answers its text.
#pragma once

#include <cstddef>

/// Space, tab, LF, VT, FF and CR.
bool str_is_space(char c);
bool str_is_quote(char c);

/// At both ends: white space; single and double quotes; `c`.
char* str_trim(char* text);
char* str_trim_quotes(char* text);
char* str_trim_chr(char* text, char c);
/// Trims what `in_class` accepts, or `c` when that is null.
char* str_trim_imp(char* text, bool (*in_class)(char), char c);

/// At the end: white space other than CR and LF; characters of `set`; `c`.
char* str_rtrim_blank(char* text);
char* str_rtrim_set(char* text, const char* set);
char* str_rtrim_chr(char* text, char c);

char* str_delchar(char* text, char c);
char* str_delchars(char* text, const char* set);
char* str_delchars2(char* text, const char* set);
/// Deletes the last `c` only.
char* str_rdelchar(char* text, char c);
/// Runs of `c` become one.
char* str_squeeze_chr(char* text, char c);

/// Drops the first and the last character: always, or when the text is wrapped in them.
char* str_drop_ends(char* text);
char* str_strip_pair(char* text, char first, char last);
bool str_is_wrapped(const char* text, char first, char last);

char* str_del_str_exist_tail(char* text, const char* suffix);
/// Removes at most `count` characters from `offset` on.
char* str_del_range(char* text, size_t offset, size_t count);
/// The same into `out`, which has room for the whole text. Answers `out`.
char* str_copy_del_range(char* out, const char* text, size_t offset, size_t count);
/// Deletes the first occurrence, and answers whether there was one.
bool str_del_substr(char* text, const char* sub);
/// Zeroes a secret, in a way that the compiler cannot leave out. Null is ignored.
char* str_wipe(char* text);

char* str_tolower(char* text);
char* str_toupper(char* text);
char* str_reverse(char* text);

/// Strict: a result that does not fit leaves the text empty.
char* str_prepend(char* text, size_t size, const char* prefix);
/// Appends `c` unless the text ends with it; in a full buffer it replaces the last character. Answers 0, or -1.
int str_add_chr_not_exist_tail(char* text, size_t size, char c);
/// Puts the whole of `separators` in place of each of its characters. The text is cut at its old length.
char* str_rejoin_sep(char* text, const char* separators);
