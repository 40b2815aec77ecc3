// Separated lists, and pieces picked out of a text. Every character of `separators` ends a piece: fields may be empty,
// tokens and list items are not. Pieces count from 0, and a new text is freed with os_free.
#pragma once

#include <cstddef>

bool str_list_has(const char* list, const char* separators, const char* item);
/// These join with the first separator. They answer 0, or -1 with the list as it was when the result does not fit.
int str_list_add(char* list, size_t size, const char* separators, const char* item);
int str_list_del(char* list, size_t size, const char* separators, const char* item);
/// Answers 0 when a trimmed token equals `word`, else -1.
int str_tok_find(const char* text, const char* separators, const char* word);

/// Answers `out`, or null when the field is absent or does not fit.
char* str_get_field_buf(const char* text, const char* separators, size_t n, char* out, size_t size);
/// Cuts `text` in place. Null when the token is absent.
char* str_get_nth_tok(char* text, const char* separators, size_t n);
[[nodiscard]] char* str_get_nth_tok_dup(const char* text, const char* separators, size_t n);

/// Token `n`, trimmed, of the first line whose token `key_n` is `key`; or of the first that holds `substring`.
[[nodiscard]] char* str_lines_find_field(const char* text, const char* separators, const char* key, size_t key_n,
                                         size_t n);
[[nodiscard]] char* str_lines_grep_field(const char* text, const char* substring, const char* separators, size_t n);

/// At most `length` characters, which is not 0. An offset at or past the end gives an empty `out`, or null.
char* str_substr_buf(const char* text, size_t offset, size_t length, char* out, size_t size);
[[nodiscard]] char* str_substr(const char* text, size_t offset, size_t length);
/// As much of the text as fits, cut at the last separator in that. Answers `out`.
char* str_get_sep_max_substr_buf(const char* text, char separator, char* out, size_t size);

/// Answers 1 for words like "yes", 0 for words like "no", and -1 for anything else, digits included.
int str_get_bool(const char* text);
