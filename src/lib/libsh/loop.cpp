#include "libsh/loop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

#include "libpal/basic/log.h"
#include "libpal/os/name_pipe.h"
#include "libpal/os/thread.h"
#include "libpal/string/url.h"
#include "libpal/string/view.h"
#include "libsh/interpreter.h"
#include "libsh/ledit/ledit.h"
#include "libsh/reply.h"
#include "libsh/state.h"
#include "libsh/syntax.h"

namespace {

constexpr int READ_TIMEOUT_MS = 1000;
/// Lets the log lines of start-up come out before the greeting.
constexpr int GREETING_DELAY_MS = 300;
constexpr size_t READ_BUFFER_SIZE = 8192;

// What a read answers in place of a length.
constexpr int SOURCE_ENDED = -1;
constexpr int LINE_TOO_LONG = -2;

struct mode_row {
  libsh_mode mode;
  const char* name;
  net_type type;
};

constexpr mode_row MODES[] = {
    {.mode = STDIO_MODE, .name = "STDIO_MODE", .type = NET_STDIO_TYPE},
    {.mode = NET_MODE, .name = "NET_MODE", .type = NET_TCP_TYPE},
    {.mode = PIPE_MODE, .name = "PIPE_MODE", .type = NET_PIPE_SRV_TYPE},
};

/// The commands that the console has yet to run, while it runs a command string.
std::optional<std::span<const std::string>> pending_commands;
os_name_pipe_srv* pipe_server = nullptr;

const mode_row* find_mode(libsh_mode mode) {
  for (const mode_row& row : MODES) {
    if (row.mode == mode) return &row;
  }
  PL_LOG(LOG2_ERR, "mode=%d invalid\n", mode);
  return nullptr;
}

int take_command(std::span<const std::string>& commands, std::span<char> line) {
  if (commands.empty()) {
    libsh_run_exit_hook();
    std::exit(EXIT_SUCCESS);
  }
  const std::string& command = commands.front();
  commands = commands.subspan(1);
  return sv_store(line.data(), line.size(), command) ? static_cast<int>(command.size()) : LINE_TOO_LONG;
}

int read_console(const char* prompt, std::span<char> line) {
  libsh_ensure_init();
  if (ledit_readline(prompt, line.data(), line.size()) != nullptr) return static_cast<int>(std::strlen(line.data()));
  if (errno == EAGAIN) return 0;
  return errno == EMSGSIZE ? LINE_TOO_LONG : SOURCE_ENDED;
}

int read_connection(net_conn* conn, std::span<char> line) {
  errno = 0;
  const int length = net_gets(conn, line.data(), line.size());
  if (length >= 0) return length;
  return errno == EMSGSIZE ? LINE_TOO_LONG : SOURCE_ENDED;
}

int read_line(libsh_ctx* session, std::span<char> line) {
  if (session->mode != STDIO_MODE) return read_connection(session->conn, line);
  if (pending_commands) return take_command(*pending_commands, line);
  return read_console(g_libsh.prompt[0] != '\0' ? g_libsh.prompt : ">", line);
}

}  // namespace

int libsh_stdio_loop() { return libsh_loop_run(STDIO_MODE, {}); }

int libsh_stdio_loop_str(const char* commands) {
  const std::optional<std::vector<std::string>> split = libsh_split_line(commands);
  if (!split) return -1;
  pending_commands = *split;
  const int result = libsh_stdio_loop();
  pending_commands.reset();
  return result;
}

int libsh_pipe_loop(const char* name) {
  PL_LOG(LOG2_VERB, "==>\n");
  libsh_pipe_close();
  pipe_server = os_name_pipe_srv_open(name);
  if (pipe_server == nullptr) {
    PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "os_name_pipe_srv_open [%s] error: ", name);
    return -1;
  }
  const int result = libsh_loop_run(PIPE_MODE, {.pipe_srv = pipe_server});
  PL_LOG(LOG2_VERB, "<==\n");
  return result;
}

int libsh_pipe_close() {
  if (pipe_server != nullptr) os_name_pipe_srv_close(std::exchange(pipe_server, nullptr));
  return 0;
}

int libsh_loop_run(libsh_mode mode, net_handle handle) {
  libsh_ctx session{};
  net_conn conn{};
  if (libsh_loop_ctx_init(&session, &conn, mode, handle) != 0) return -1;
  return libsh_loop_imp(&session);
}

int libsh_loop_ctx_init(libsh_ctx* session, net_conn* conn, libsh_mode mode, net_handle handle) {
  const mode_row* const row = find_mode(mode);
  if (row == nullptr) return -1;

  libsh_ensure_init();
  conn->type = row->type;
  conn->handle = handle;
  conn->read_timeout_ms = READ_TIMEOUT_MS;
  *session = libsh_session_on(conn, mode);
  if (mode == STDIO_MODE && !pending_commands) {
    os_sleep_ms(GREETING_DELAY_MS);
    std::puts("\nType `help` to learn how to use prompt");
    std::fflush(stdout);
  }
  return 0;
}

int libsh_loop_imp(libsh_ctx* session) {
  const mode_row* const row = find_mode(session->mode);
  if (row == nullptr) return -1;
  PL_LOG(LOG2_VERB, "%s ==>\n", row->name);
  return libsh_loop_read_eval(session);
}

int libsh_loop_read_eval(libsh_ctx* session) {
  const scope_exit close_connection{[session] { net_close(session->conn); }};
  while (!session->exit_flag) {
    char line[READ_BUFFER_SIZE] = "";
    const int length = read_line(session, line);
    PL_LOG(LOG2_VERB, "ret=%d cmd=[%s]\n", length, url_masked(line).c_str());
    if (length == SOURCE_ENDED) {
      PL_LOG(LOG2_VERB, "gets return failed break\n");
      return 0;
    }

    if (length == LINE_TOO_LONG) {
      libsh_refuse_long_line(session);
    } else if (length > 0) {
      // The console is the program's last session, so quitting it is an exit.
      libsh_exec_line(session, session->mode == STDIO_MODE && sv_trim(line) == "q" ? "e" : line);
    }
  }
  PL_LOG(LOG2_VERB, "ctx.exit_flag break\n");
  return 0;
}

int libsh_gets(const char* prompt, char* line, size_t size) { return std::max(read_console(prompt, {line, size}), 0); }
