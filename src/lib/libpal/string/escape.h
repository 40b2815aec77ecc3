// Backslash escapes: JSON, CSV and tab-separated fields on the way out, C and echo escapes on the way in.
// A routine with an `out` answers it, empty when the result does not fit. A new text is freed with os_free.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// A null text is an empty one. A `size` of 0 means that the caller has measured.
char* str_escape_json(const char* text, char* out, size_t size);
[[nodiscard]] char* str_escape_json_alloc(const char* text);
char* str_escape_tab_buf(const char* text, char* out, size_t size);
[[nodiscard]] char* str_escape_tab_alloc(const char* text);
/// A double-NUL list with its closing NULs, which stand within `limit` bytes (0 means 65536).
char* str_escape_tab_zz_buf(const char* list, size_t limit, char* out, size_t size);
/// Leaves `out` as it was unless it has room for the field with its quotes.
char* str_escape_csv(const char* text, char* out, size_t size);
[[nodiscard]] char* str_escape_csv_alloc(const char* text);

std::string str_escape_json_imp(std::string_view text);
std::string str_escape_tab_imp(std::string_view text);
std::string str_escape_csv_imp(std::string_view text);

/// The next character with C escapes decoded, or -1 at the end. A backslash at the very end stands for itself.
int str_unescape_get_chr(const char** cursor);

/// The result may hold NULs. `*length`, when asked for, counts them and the terminating one.
std::string str_unescape_cstr(const char* text);
char* str_unescape_cstr_buf(const char* text, char* out, size_t size, size_t* length);
/// Null for an empty result.
[[nodiscard]] char* str_unescape_cstr_alloc(const char* text, size_t* length);
char* str_unescape_cstr_inplace(char* text, size_t* length);
/// As str_unescape_cstr_alloc, without one enclosing pair of double quotes.
[[nodiscard]] char* str_unquote_cstr_alloc(const char* text);

/// Decodes one escape of echo; `*cursor` stands after its backslash. An unknown one gives a backslash and stays unread.
char str_unescape_echo_chr(const char** cursor);

/// Replaces `from` only between an odd and the next even `toggle`. Answers `text`.
char* str_toggle_replace_chr(char* text, char toggle, char from, char to);
