// The command "source".

#include <span>

#include "libpal/basic/verr.h"
#include "libpal/string/view.h"
#include "libsh/commands/commands.h"
#include "libsh/interpreter.h"
#include "libsh/ledit/ledit.h"

namespace {

constexpr int MAX_NESTING = 16;

int nesting = 0;
/// Every open file is then given up: one that names itself twice would otherwise run for exponentially long.
bool nested_too_deep = false;

int report_file_error(libsh_ctx* session, const char* path, int error) {
  session->printf_proc(session->conn, "open:[%s] error:%s\n", path, os_strerror(error));
  return -1;
}

int run_file(libsh_ctx* session, const char* path) {
  const ledit_stream file{std::fopen(path, "re")};
  if (!file) return report_file_error(session, path, errno);

  char line[LIBSH_MAX_LINE];
  while (!session->exit_flag && !nested_too_deep) {
    if (ledit_read_plain(file.get(), line, sizeof line) != nullptr) {
      // The interpreter would repeat the last command for a blank line.
      if (!sv_trim(line).empty()) libsh_exec_line(session, line);
    } else if (std::ferror(file.get()) != 0) {
      return report_file_error(session, path, errno);
    } else if (errno == EMSGSIZE) {
      libsh_refuse_long_line(session);
    } else {
      break;
    }
  }
  return nested_too_deep ? -1 : 0;
}

}  // namespace

int cmd_source(libsh_ctx* session, int argc, char** argv) {
  const bool help = libsh_asks_for_help(&session->options, argc, argv);
  const std::span paths{argv + session->options.index, argv + argc};
  if (help || paths.empty()) {
    session->printf_proc(session->conn, "source [opt] [file]...\n%s\n-h: Display this help\n",
                         libsh_cmd_help_text("source"));
    return help ? 0 : 1;
  }

  nested_too_deep = nesting == MAX_NESTING;
  if (nested_too_deep) {
    session->printf_proc(session->conn, "error: source is nested more than %d deep\n", MAX_NESTING);
    return -1;
  }
  ++nesting;
  const scope_exit leave{[] { --nesting; }};
  for (const char* const path : paths) {
    if (run_file(session, path) != 0) return -1;
  }
  return 0;
}
