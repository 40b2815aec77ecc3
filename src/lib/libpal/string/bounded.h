// Copies, appends and formats into a buffer of known size. The size counts the NUL, and the result always ends inside.
//
// A strict routine never leaves a cut text: what does not fit is logged and left out whole. Its twin, whose name ends
// in 2, cuts silently. A null or empty buffer, a null source, or an append to a text without a NUL stops the process.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

/// The strict forms answer 0, or ERANGE with `dest` emptied and errno set. The cutting forms answer 0.
int str_safecopy(char* dest, size_t size, const char* src);
int str_safecopy2(char* dest, size_t size, const char* src);
int str_safecat(char* dest, size_t size, const char* src);
int str_safecat2(char* dest, size_t size, const char* src);
int str_safecat_chr(char* dest, size_t size, char c);
int str_safecopy_imp(char* dest, size_t size, const char* src, bool strict);
int str_safecat_imp(char* dest, size_t size, const char* src, bool strict);

/// Cuts, and answers the length stored. Mind the order of the arguments.
size_t str_safecopy_len(char* dest, const char* src, size_t size);

/// Answers the length of the whole text; when that is `size` or more, `dest` is empty. Negative for a bad format.
[[gnu::format(printf, 3, 4)]] int str_sprintf_s(char* dest, size_t size, const char* fmt, ...);
[[gnu::format(printf, 3, 0)]] int str_vsprintf_s(char* dest, size_t size, const char* fmt, va_list args);
/// Answers the length stored.
[[gnu::format(printf, 3, 4)]] int str_sprintf_s2(char* dest, size_t size, const char* fmt, ...);
[[gnu::format(printf, 3, 0)]] int str_vsprintf_s2(char* dest, size_t size, const char* fmt, va_list args);
[[gnu::format(printf, 3, 0)]] int str_vsprintf_s_imp(char* dest, size_t size, const char* fmt, va_list args,
                                                     bool strict);

/// Appends, and answers the new length. When the addition does not fit, the earlier text stays and the answer is
/// `size` or more. Answers -1 when `dest` holds no NUL, or for a bad format.
[[gnu::format(printf, 3, 4)]] int strcat_printf(char* dest, size_t size, const char* fmt, ...);
[[gnu::format(printf, 3, 4)]] int strcat_printf2(char* dest, size_t size, const char* fmt, ...);
[[gnu::format(printf, 3, 0)]] int strcat_vprintf(char* dest, size_t size, const char* fmt, va_list args, bool strict);

inline constexpr size_t QUOTED_HEAD_SIZE = 32;
/// The start of `text` without CR and LF, for quoting an over-long text in a message. Answers `buf`.
char* str_get_head(const char* text, char* buf, size_t size);

/// Formats into a string, for private state and scratch. A bad format gives an empty one.
[[gnu::format(printf, 1, 2)]] std::string str_format(const char* fmt, ...);
[[gnu::format(printf, 1, 0)]] std::string str_vformat(const char* fmt, va_list args);
