#include "libsh/ledit/screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "libpal/os/process.h"
#include "libsh/ledit/raw_mode.h"

namespace {

constexpr int DEFAULT_ROWS = 24;
constexpr int DEFAULT_COLUMNS = 160;

constexpr int PAGING_OFF = -1;
int rows_since_pause = 0;

/// `base` is the terminal's code for the colour before black.
void select_color(int color, int base) {
  constexpr int BRIGHT_OFFSET = 60;
  const int shade = color & (LEDIT_COLOR_BRIGHT - 1);
  if (shade != 0) std::printf("\033[%dm", base + shade + ((color & LEDIT_COLOR_BRIGHT) != 0 ? BRIGHT_OFFSET : 0));
}

bool user_stops_listing() {
  constexpr std::string_view question = "*** Press <Space> or <Enter> to continue . . .";
  const ledit_raw_mode raw;
  ledit_print(question);
  int key = ledit_getch();
  if (key == 0) key = ledit_getch();

  const std::string back(question.size(), '\b');
  ledit_print(back + std::string(question.size(), ' ') + back);
  return key != ' ' && key != '\r' && key != '\n';
}

}  // namespace

void ledit_color_set(int color) {
  constexpr int FOREGROUND_BASE = 29;
  constexpr int BACKGROUND_BASE = 39;
  if (isatty(STDOUT_FILENO) == 0) return;
  ledit_print("\033[m");
  select_color(color, FOREGROUND_BASE);
  select_color(color >> LEDIT_BACKGROUND_SHIFT, BACKGROUND_BASE);
  if ((color & LEDIT_UNDERLINE) != 0) ledit_print("\033[4m");
}

void ledit_print(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}

void ledit_print_colored(std::string_view text, int color) {
  ledit_color_set(color);
  ledit_print(text);
  ledit_color_set(LEDIT_COLOR_DEFAULT);
}

void ledit_new_line() { ledit_print(" \b\n"); }

void ledit_screen_get(int* rows, int* columns) {
  winsize size{};
  ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
  *rows = size.ws_row >= 2 ? size.ws_row : DEFAULT_ROWS;
  *columns = size.ws_col >= 2 ? size.ws_col : DEFAULT_COLUMNS;
}

size_t ledit_screen_columns() {
  int rows = 0;
  int columns = 0;
  ledit_screen_get(&rows, &columns);
  return columns;
}

void ledit_screen_clear() {
  std::fflush(stdout);
  os_system("clear");
}

int ledit_cursor_get(int* row, int* column) {
  constexpr size_t LONGEST_REPLY = 31;
  const ledit_raw_mode raw;
  ledit_print("\033[6n");
  std::string reply;
  while (reply.size() < LONGEST_REPLY && !reply.ends_with('R')) {
    const int byte = ledit_getch();
    if (byte == LEDIT_EOF) return -1;
    reply += static_cast<char>(byte);
  }
  if (std::sscanf(reply.c_str(), "\033[%5d;%5dR", row, column) != 2) return -1;
  --*row;
  --*column;
  return 0;
}

void ledit_cursor_set(int row, int column) { std::printf("\033[%d;%dH", row + 1, column + 1); }

void ledit_cursor_move(int rows, int columns) {
  if (rows != 0) std::printf("\033[%d%c", std::abs(rows), rows < 0 ? 'A' : 'B');
  if (columns != 0) std::printf("\033[%d%c", std::abs(columns), columns < 0 ? 'D' : 'C');
}

void ledit_cursor_hide(bool hide) { std::printf("\033[?25%c", hide ? 'l' : 'h'); }

bool ledit_paging_set(bool on) {
  const bool was_on = rows_since_pause != PAGING_OFF;
  rows_since_pause = on ? 0 : PAGING_OFF;
  return was_on;
}

void ledit_paging_restart() {
  if (rows_since_pause != PAGING_OFF) rows_since_pause = 0;
}

bool ledit_paging_check(size_t length) {
  if (rows_since_pause == PAGING_OFF || isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return false;
  int rows = 0;
  int columns = 0;
  ledit_screen_get(&rows, &columns);
  rows_since_pause += static_cast<int>((length + columns - 1) / columns);
  if (rows_since_pause < rows - 1) return false;

  rows_since_pause = 0;
  return user_stops_listing();
}
