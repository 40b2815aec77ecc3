#include "libsh/interpreter.h"

#include "libnet/conn.h"
#include "libpal/basic/log.h"
#include "libpal/basic/verr_codes.h"
#include "libpal/string/arg_vector.h"
#include "libpal/string/url.h"
#include "libpal/string/view.h"
#include "libsh/environment.h"
#include "libsh/reply.h"
#include "libsh/state.h"
#include "libsh/syntax.h"

namespace {

void forget_last_line(libsh_ctx* session) { session->last_line[0] = '\0'; }

/// Ends the reply of a line that ran nothing, after which a blank line repeats nothing. Answers -1.
int end_refusal(libsh_ctx* session) {
  session->end_reply_proc(session->conn);
  forget_last_line(session);
  return -1;
}

}  // namespace

int libsh_exec_line(libsh_ctx* session, const char* line) {
  std::string_view text = sv_trim(line);
  if (text.empty()) text = session->last_line;
  if (text.empty()) {
    session->end_reply_proc(session->conn);
    return 0;
  }
  if (!sv_store(session->last_line, sizeof session->last_line, text)) return libsh_refuse_long_line(session);

  const std::optional<std::vector<std::string>> commands = libsh_split_line(text);
  if (!commands) {
    session->printf_proc(session->conn, "error: unbalanced quote\n");
    return end_refusal(session);
  }
  // Only a comment goes without a reply; a line of separators is answered as a blank one.
  if (commands->empty() && !libsh_is_comment(text)) session->end_reply_proc(session->conn);
  int result = 0;
  for (const std::string& command : *commands) {
    result = exec_command2(session, command.c_str());
    if (result < 0) break;
  }
  return result;
}

int exec_command2(libsh_ctx* session, const char* command) {
  const std::optional<std::string> text = libsh_expand_alias(command);
  if (!text) return libsh_refuse_long_line(session);
  if (const std::optional<libsh_assignment> assignment = libsh_parse_assignment(*text)) {
    libsh_setenv(assignment->name, assignment->value);
    return 0;
  }

  arg_vector words{text->c_str()};
  PL_LOG(LOG2_VERB, "cmd=[%s] func=[%s]\n", url_masked(*text).c_str(), url_masked(libsh_first_word(command)).c_str());
  const int result = libsh_cmd_exec_argv(session, words.argc(), words.argv());
  session->end_reply_proc(session->conn);
  return result;
}

int libsh_cmd_exec_argv(libsh_ctx* session, int argc, char** argv) {
  if (session == nullptr) return libsh_exec_argv(argc, argv);
  libsh_ensure_init();

  const char* const name = argc > 0 ? argv[0] : "";
  if (const libsh_handler handler = libsh_cmd_handler(name)) {
    session->options = {};
    return handler(session, argc, argv);
  }
  session->printf_proc(session->conn, "command not found: [%s]\n", name);
  session->printf_proc(session->conn, "Type `help` to learn how to use prompt\n");
  forget_last_line(session);
  return VERR_UNIMPLEMENTED;
}

int libsh_exec_argv(int argc, char** argv) {
  net_conn console{.type = NET_STDIO_TYPE};
  libsh_ctx session = libsh_session_on(&console, STDIO_MODE);
  return libsh_cmd_exec_argv(&session, argc, argv);
}

int libsh_report_long_line(libsh_ctx* session) {
  session->printf_proc(session->conn, "error: line too long (at most %zu characters)\n", LIBSH_MAX_LINE - 1);
  return -1;
}

int libsh_refuse_long_line(libsh_ctx* session) {
  libsh_report_long_line(session);
  return end_refusal(session);
}
