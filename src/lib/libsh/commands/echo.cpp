// The command "echo".

#include <string>

#include "libpal/string/escape.h"
#include "libpal/string/view.h"
#include "libsh/commands/commands.h"

namespace {

struct echo_options {
  bool line_end = true;
  bool escapes = false;
  bool help = false;
};

/// Answers false, and changes nothing, for a word that is to be printed.
bool take_options(std::string_view word, echo_options& options) {
  if (!sv_consume(word, "-") || word.empty() || !sv_trim(word, "neEh").empty()) return false;
  for (const char letter : word) {
    if (letter == 'n') options.line_end = false;
    if (letter == 'e' || letter == 'E') options.escapes = letter == 'e';
    if (letter == 'h') options.help = true;
  }
  return true;
}

void append_decoded(const char* cursor, std::string& text, echo_options& options) {
  while (*cursor != '\0') {
    const char c = *cursor++;
    if (c != '\\' || *cursor == '\0') {
      text += c;
    } else if (*cursor == 'c') {
      options.line_end = false;
      ++cursor;
    } else if (const char decoded = str_unescape_echo_chr(&cursor); decoded != '\0') {  // A NUL would end the reply.
      text += decoded;
    }
  }
}

}  // namespace

int cmd_echo(libsh_ctx* session, int argc, char** argv) {
  echo_options options;
  int first = 1;
  while (first < argc && take_options(argv[first], options)) ++first;
  if (options.help) {
    session->printf_proc(session->conn, "echo [opt] [string|var]...\n%s\n\t-h Display this help\n",
                         libsh_cmd_help_text("echo"));
    return 1;
  }

  // The text goes out in one piece, because each write loses the blanks at its end.
  std::string text;
  for (int i = first; i < argc; ++i) {
    if (i > first) text += ' ';
    if (options.escapes) {
      append_decoded(argv[i], text, options);
    } else {
      text += argv[i];
    }
  }
  if (options.line_end) text += '\n';
  session->write_proc(session->conn, text.c_str());
  return 0;
}
