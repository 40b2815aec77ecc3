// The words of a command line. A routine with an `out` answers it, empty when the result does not fit.
#pragma once

#include <cstddef>

/// Ends the first word, which may be double-quoted, with a NUL. Answers where that stands, or null when nothing follows
/// the word; so more of the line is always found one byte further.
char* str_chop_first_word(char* line);
/// A word that a space follows is cut to fit.
char* str_get_first_word(const char* line, char* out, size_t size);
/// `line` may lie in `out`.
char* str_replace_first_word(char* out, size_t size, const char* word, const char* line);

/// A space follows each argument, and one that holds a space is double-quoted.
char* str_join_args(int argc, const char* const* argv, char* out, size_t size);

/// Splits at blanks outside quotes. Call it with null arrays to learn `*count`, the slots of `argv` with its closing
/// null, and `*chars_needed`; then again with arrays of those sizes.
void str_split_cmdline(const char* line, char** argv, char* chars, size_t* count, size_t* chars_needed);
