// The terminal's screen: its size, the cursor, colours, and the paging of long listings.
#pragma once

#include <cstddef>
#include <string_view>

/// A colour code is a foreground, optionally bright, plus a background moved up by LEDIT_BACKGROUND_SHIFT.
inline constexpr int LEDIT_COLOR_DEFAULT = 0;
inline constexpr int LEDIT_COLOR_BLACK = 1;
inline constexpr int LEDIT_COLOR_RED = 2;
inline constexpr int LEDIT_COLOR_GREEN = 3;
inline constexpr int LEDIT_COLOR_YELLOW = 4;
inline constexpr int LEDIT_COLOR_BLUE = 5;
inline constexpr int LEDIT_COLOR_MAGENTA = 6;
inline constexpr int LEDIT_COLOR_CYAN = 7;
inline constexpr int LEDIT_COLOR_WHITE = 8;
inline constexpr int LEDIT_COLOR_BRIGHT = 0x80;
inline constexpr int LEDIT_BACKGROUND_SHIFT = 8;
inline constexpr int LEDIT_UNDERLINE = 0x10000;

/// Writes nothing when standard output is no terminal.
void ledit_color_set(int color);

void ledit_print(std::string_view text);
void ledit_print_colored(std::string_view text, int color);
void ledit_new_line();

/// 24 rows and 160 columns stand in for what the terminal does not tell.
void ledit_screen_get(int* rows, int* columns);
size_t ledit_screen_columns();
void ledit_screen_clear();

/// Positions count from 0. Answers 0, or -1 when the terminal's reply cannot be read.
int ledit_cursor_get(int* row, int* column);
void ledit_cursor_set(int row, int column);
/// Positive is down and right.
void ledit_cursor_move(int rows, int columns);
void ledit_cursor_hide(bool hide);

/// Answers whether paging was on.
bool ledit_paging_set(bool on);
/// Begins a listing: the rows of earlier ones no longer count.
void ledit_paging_restart();
/// Counts a line just printed, and pauses when the screen is full. Answers whether the user stopped the listing.
bool ledit_paging_check(size_t length);
