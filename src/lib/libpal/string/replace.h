// Replacing substrings and characters. An empty `from` replaces nothing.
#pragma once

#include <cstddef>

/// A new text for os_free.
[[nodiscard]] char* str_relace(const char* text, const char* from, const char* to);
/// Answers `out`, or null when the result does not fit.
char* str_relace_buf(const char* text, const char* from, const char* to, char* out, size_t size);
/// The first `max_count` occurrences (0 means all), into a new text when `out` is null.
char* str_relace_imp(const char* text, const char* from, const char* to, size_t max_count, char* out, size_t size);

/// In place; each answers `text`.
char* str_replace_chr(char* text, char from, char to);
char* str_replace_chr_n(char* text, size_t max_count, char from, char to);
wchar_t* wstr_replace_chr(wchar_t* text, wchar_t from, wchar_t to);
char* str_set_last_chr(char* text, char c);
