// Coloured output and key input on the console.
#pragma once

#include <cstdio>

/// Any other code is white.
inline constexpr int OS_COLOR_NONE = 0;
inline constexpr int OS_COLOR_WHITE = 1;
inline constexpr int OS_COLOR_REVERSE_WHITE = 2;
inline constexpr int OS_COLOR_GREEN = 3;
inline constexpr int OS_COLOR_CYAN = 5;
inline constexpr int OS_COLOR_BOLD_YELLOW = 7;
inline constexpr int OS_COLOR_BOLD_RED = 8;
inline constexpr int OS_COLOR_BOLD_REVERSE_RED = 9;

inline constexpr char OS_COLOR_RESET_SEQ[] = "\x1b[0m";

/// The escape sequence that starts a colour; empty for OS_COLOR_NONE.
const char* os_console_color_seq(int color);

/// Both answer 0. A formatted text is cut at 8191 characters.
int os_console_fputs_color(FILE* stream, int color, const char* text);
[[gnu::format(printf, 3, 4)]] int os_console_printf_color(FILE* stream, int color, const char* fmt, ...);

/// fgets from standard input.
char* os_console_gets(char* buf, int size);
/// Blocks until standard input has a key, which stays unread. Answers 0, or -1 when the terminal's settings could not
/// be put back. One thread at a time.
int os_console_wait_key();
