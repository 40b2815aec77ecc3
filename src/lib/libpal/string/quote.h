// Quoting a word for a command line, and taking quotes off again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Puts `quote` around a text that is empty or null, or holds a character of `set` and does not start with `quote`.
/// Quotes inside are not escaped: for a system shell use str_quote_shell. Answers `out`, empty when it is too small.
char* str_quote_if_need_imp(const char* text, const char* set, char quote, char* out, size_t size);

/// For space, tab and ';'. The "var" forms add '$' and '%', and the "sq" forms use single quotes.
char* str_quote_if_need(const char* text, char* out, size_t size);
char* str_quote_if_need_sq(const char* text, char* out, size_t size);
char* str_quote_if_need_var(const char* text, char* out, size_t size);
char* str_quote_if_need_var_sq(const char* text, char* out, size_t size);
/// For space, '#' and ';'.
char* str_quote_if_need_hash(const char* text, char* out, size_t size);
/// What str_quote_if_need_sq makes of a text of any length.
std::string str_sq_quoted(std::string_view text);

inline constexpr size_t STR_QUOTE_INPLACE_SIZE = 8192;
/// `text` has STR_QUOTE_INPLACE_SIZE bytes.
char* str_quote_if_need_inplace(char* text);
char* str_quote_if_need_sq_inplace(char* text);

/// Writes any text as one word of a POSIX shell; an empty text stays empty. Answers `out`, or null when it is too
/// small.
char* str_quote_shell(const char* text, char* out, size_t size);

/// Takes off all layers of outer white space and of enclosing single or double quotes.
std::string_view sv_unquote_all(std::string_view text);
char* str_unquote_all(char* text);
