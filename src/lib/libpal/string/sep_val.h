// Lines of separated fields, read and written by a list of their types.
#pragma once

#include <cstdarg>
#include <cstddef>

/// One word for each field, as in "u32|u64|str". "u64" and "x64" (hexadecimal) stand for a uint64_t, "u32" and "x32"
/// for a uint32_t, "int" for an int and "str" for a char*. "estr", for reading only, is a "str" with its C escapes
/// decoded.
using sep_val_types = const char*;

/// Takes a pointer for each type; with `size_check`, each is followed by the `sizeof` of what it points at. Answers how
/// many fields were converted, or -1. A malformed number gives 0 and still counts. The caller frees the texts that it
/// received with os_free, also after a failure.
int str_scanf_sep_val(const char* text, const char* separators, bool size_check, sep_val_types types, ...);
/// Cuts `text` in place, and the texts point into it.
int str_scanf_sep_val_inplace(char* text, const char* separators, bool size_check, sep_val_types types, ...);
/// With `copy`, `text` is not changed.
int str_scanf_sep_val_imp(char* text, bool copy, const char* separators, bool size_check, sep_val_types types,
                          va_list outputs);

/// Answers how many values were written, or -1 with `out` empty for an unknown type or a line that does not fit.
int str_sprintf_sep_val(char* out, size_t size, const char* separator, sep_val_types types, ...);
int str_sprintf_sep_val_imp(char* out, size_t size, const char* separator, sep_val_types types, va_list values);
