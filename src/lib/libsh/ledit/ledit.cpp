#include "libsh/ledit/ledit.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "libpal/string/view.h"
#include "libsh/ledit/raw_mode.h"

namespace {

bool terminal_can_edit() {
  constexpr std::array plain_terminals{"dumb", "cons25", "emacs"};
  if (isatty(STDIN_FILENO) == 0) return false;
  const char* const term = std::getenv("TERM");
  return term == nullptr ||
         std::ranges::none_of(plain_terminals, [term](const char* name) { return sv_iequals(term, name); });
}

int next_byte(FILE* stream) {
  int byte = EOF;
  while ((byte = std::getc(stream)) == EOF && std::ferror(stream) != 0 && ledit_await_retry(fileno(stream))) {
    std::clearerr(stream);
  }
  return byte;
}

}  // namespace

char* ledit_readline(const char* prompt, char* line, size_t size) {
  return ledit_readline_internal(prompt, line, size, false);
}

char* ledit_readline2(const char* prompt, char* line, size_t size) {
  return ledit_readline_internal(prompt, line, size, true);
}

char* ledit_readline_internal(const char* prompt, char* line, size_t size, bool keep_text) {
  if (line == nullptr || size < 2) {
    errno = EINVAL;
    return nullptr;
  }
  return terminal_can_edit() ? ledit_edit(line, size, prompt, keep_text, false) : ledit_read_plain(stdin, line, size);
}

char* ledit_read_plain(FILE* stream, char* line, size_t size) {
  size_t length = 0;
  bool fits = true;
  int byte = EOF;
  while ((byte = next_byte(stream)) != EOF && byte != '\n') {
    if (byte == '\0') continue;
    if (length + 1 < size) {
      line[length++] = static_cast<char>(byte);
    } else if (byte != '\r') {
      fits = false;
    }
  }

  // What a read error has cut short is not a line.
  const bool failed = byte == EOF && std::ferror(stream) != 0;
  if (failed || !fits || (byte == EOF && length == 0)) {
    line[0] = '\0';
    if (!failed) errno = fits ? 0 : EMSGSIZE;
    return nullptr;
  }
  while (length > 0 && line[length - 1] == '\r') --length;
  line[length] = '\0';
  return line;
}
