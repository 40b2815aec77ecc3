// The command shell: its commands, their session, and the library's state. One thread uses the library at a time.
#pragma once

#include <cstddef>
#include <span>

#include "libsh/option_scan.h"

struct dvar;
struct fvar;
struct rvar;
struct net_conn;
struct libsh_complete_arg;

/// The longest command line, with its NUL.
inline constexpr size_t LIBSH_MAX_LINE = 4096;

enum libsh_mode : int { STDIO_MODE = 0, NET_MODE = 1, PIPE_MODE = 3 };

/// One session. A command replies like this: `session->printf_proc(session->conn, "%s\n", text);`
struct libsh_ctx {
  libsh_mode mode;
  bool exit_flag;  ///< The session ends after the current line.
  net_conn* conn;
  [[gnu::format(printf, 2, 3)]] int (*printf_proc)(net_conn* conn, const char* fmt, ...);
  int (*write_proc)(net_conn* conn, const char* text);
  int (*end_reply_proc)(net_conn* conn);
  libsh_option_scan options;       ///< Reset before every command.
  char last_line[LIBSH_MAX_LINE];  ///< What a blank line repeats.
};

/// `argv[0]` is the command's name. A negative answer ends the line that the command stands in.
using libsh_handler = int (*)(libsh_ctx* session, int argc, char** argv);

/// A row without a name ends a table.
struct libsh_cmd {
  const char* name;
  libsh_handler handler;
  void (*complete)(libsh_complete_arg* arg);  ///< May be null.
  const char* description;
};

struct libsh_params {
  const char* prompt;  ///< Null gives ">".
};

/// Both answer 0, and do nothing when the library already is as they would leave it. `params` may be null.
int libsh_init(const libsh_params* params);
int libsh_exit();

/// The table stays the caller's. A built-in command wins over a row of the same name.
int libsh_set_app_cmds(const libsh_cmd* table);

/// The hook runs when "exit" ends a session, or a command string is used up.
using libsh_exit_hook = int (*)();
int libsh_set_exit_hook(libsh_exit_hook hook);

/// Procedures that "system3" calls before and after its pipeline; each may be null.
void libsh_set_pipeline_hooks(void (*before)(), void (*after)());

/// The rows of a table, which may be null.
std::span<const libsh_cmd> libsh_cmd_rows(const libsh_cmd* table);

/// Null when no command has the name.
const libsh_cmd* libsh_cmd_find(const char* name);
libsh_handler libsh_cmd_handler(const char* name);
/// Never null.
const char* libsh_cmd_help_text(const char* name);

/// Entries stay the caller's, and must live until libsh_exit. Each answers as its registry does.
int libsh_dvar_add(dvar* variable);
int libsh_rvar_add(const rvar* view);
int libsh_fvar_add(const fvar* callable);
/// `error` holds 4096 bytes.
int libsh_dvar_set(const char* name, const char* value, char* error);
/// The caller frees the text with os_free.
[[nodiscard]] char* libsh_dvar_json();
