#include "libpal/os/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include "libpal/os/time.h"
#include "libpal/string/bounded.h"

namespace {

constexpr size_t FORMATTED_TEXT_SIZE = 8192;

}  // namespace

const char* os_console_color_seq(int color) {
  switch (color) {
    case OS_COLOR_NONE: return "";
    case OS_COLOR_REVERSE_WHITE: return "\x1b[07;37m";
    case OS_COLOR_GREEN: return "\x1b[32m";
    case OS_COLOR_CYAN: return "\x1b[36m";
    case OS_COLOR_BOLD_YELLOW: return "\x1b[01;33m";
    case OS_COLOR_BOLD_RED: return "\x1b[01;31m";
    case OS_COLOR_BOLD_REVERSE_RED: return "\x1b[01;07;31m";
    default: return "\x1b[37m";
  }
}

int os_console_fputs_color(FILE* stream, int color, const char* text) {
  if (color == OS_COLOR_NONE) {
    std::fputs(text, stream);
  } else {
    std::fprintf(stream, "%s%s%s", os_console_color_seq(color), text, OS_COLOR_RESET_SEQ);
  }
  return 0;
}

int os_console_printf_color(FILE* stream, int color, const char* fmt, ...) {
  char text[FORMATTED_TEXT_SIZE];
  va_list args;
  va_start(args, fmt);
  str_vsprintf_s2(text, sizeof text, fmt, args);
  va_end(args);
  return os_console_fputs_color(stream, color, text);
}

char* os_console_gets(char* buf, int size) { return std::fgets(buf, size, stdin); }

int os_console_wait_key() {
  termios saved{};
  const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios by_key = saved;
    by_key.c_lflag &= ~(ICANON | ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &by_key);
  }
  pollfd input{.fd = STDIN_FILENO, .events = POLLIN};
  while (poll(&input, 1, OS_WAIT_FOREVER) < 0 && errno == EINTR) {
  }
  return terminal ? tcsetattr(STDIN_FILENO, TCSANOW, &saved) : -1;
}
