// The table of built-in commands, and those that explain it or end the session.

#include <algorithm>
#include <string>

#include "libpal/string/arg_vector.h"
#include "libsh/commands/commands.h"
#include "libsh/complete.h"
#include "libsh/interpreter.h"
#include "libsh/state.h"

const libsh_cmd libsh_builtin_cmds[] = {
    {.name = "show",
     .handler = cmd_show,
     .complete = cmd_show_complete,
     .description = "Show the status of the program"},
    {.name = "set", .handler = cmd_set, .complete = cmd_set_complete, .description = "Set public options"},
    {.name = "call", .handler = cmd_call, .complete = cmd_call_complete, .description = "call application commands"},
    {.name = "pwd", .handler = cmd_pwd, .description = "Print working directory"},
    {.name = "alias", .handler = cmd_alias, .description = "Define or display alias"},
    {.name = "unalias", .handler = cmd_unalias, .description = "Delete the alias set by alias"},
    {.name = "unset", .handler = cmd_unset, .description = "Cancel environment variable"},
    {.name = "echo", .handler = cmd_echo, .description = "Echo the STRING(s) to output"},
    {.name = "env", .handler = cmd_env, .description = "Display all variables"},
    {.name = "source", .handler = cmd_source, .description = "Exec commands from file"},
    {.name = "system2", .handler = cmd_system2, .description = "Execute a shell command"},
    {.name = "system3", .handler = cmd_system3, .description = "Execute a quick shell command"},
    {.name = "exit", .handler = cmd_exit, .description = "Exit the service program"},
    {.name = "quit", .handler = cmd_quit, .description = "Quit the current session"},
    {.name = "help", .handler = cmd_help, .description = "Display this text"},
    {.name = "?", .handler = cmd_help, .description = "Synonym for `help'"},
    {},
};

namespace {

/// These answer "-h" with silence or an error, or go ahead and run.
constexpr libsh_handler WITHOUT_OWN_HELP[] = {cmd_show, cmd_call, cmd_alias, cmd_unalias, cmd_env, cmd_exit, cmd_quit};

void explain(libsh_ctx* session, const libsh_cmd& command) {
  if (std::ranges::count(WITHOUT_OWN_HELP, command.handler) != 0) {
    session->printf_proc(session->conn, "%s\n", command.description);
    return;
  }
  arg_vector words{(std::string{command.name} + " -h").c_str()};
  libsh_cmd_exec_argv(session, words.argc(), words.argv());
}

void list_commands(libsh_ctx* session) {
  for (const libsh_cmd* const table : {g_libsh.app_cmds, +libsh_builtin_cmds}) {
    for (const libsh_cmd& row : libsh_cmd_rows(table)) {
      session->printf_proc(session->conn, "%-10s\t%s\n", row.name, row.description);
    }
  }
  session->printf_proc(session->conn, "\nFor more information, type 'help command' for each command.\n");
  session->printf_proc(session->conn, "e.g. help pwd\n");
}

}  // namespace

int cmd_help(libsh_ctx* session, int argc, char** argv) {
  if (const libsh_cmd* const command = argc > 1 ? libsh_cmd_find(argv[1]) : nullptr) {
    explain(session, *command);
  } else {
    list_commands(session);
  }
  return 0;
}

int cmd_exit(libsh_ctx* session, int argc, char** argv) {
  cmd_quit(session, argc, argv);
  libsh_run_exit_hook();
  return 0;
}

int cmd_quit(libsh_ctx* session, int /*argc*/, char** /*argv*/) {
  session->end_reply_proc(session->conn);
  session->exit_flag = true;
  return 0;
}
