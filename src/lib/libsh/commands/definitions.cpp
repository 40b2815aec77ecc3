// The commands over the aliases and the private environment.

#include <span>

#include "libsh/alias.h"
#include "libsh/commands/commands.h"
#include "libsh/environment.h"

namespace {

void print_alias(libsh_ctx* session, const libsh_alias& alias) {
  session->printf_proc(session->conn, "%s=%s\n", alias.name.c_str(), alias.value.c_str());
}

int report_not_found(libsh_ctx* session, const char* name) {
  session->printf_proc(session->conn, "%s not found\n", name);
  return 1;
}

}  // namespace

int cmd_alias(libsh_ctx* session, int argc, char** argv) {
  if (libsh_asks_for_help(&session->options, argc, argv)) return 0;
  if (argc == 1) {
    for (const libsh_alias& alias : libsh_alias_list()) print_alias(session, alias);
  }

  int result = 0;
  for (const char* const argument : std::span{argv + 1, argv + argc}) {
    const std::string_view word = argument;
    if (const size_t equals = word.find('=', 1); equals != std::string_view::npos) {
      libsh_alias_set(word.substr(0, equals), word.substr(equals + 1));
    } else if (const libsh_alias* const alias = libsh_alias_find(word)) {
      print_alias(session, *alias);
    } else {
      result = report_not_found(session, argument);
    }
  }
  return result;
}

int cmd_unalias(libsh_ctx* session, int argc, char** argv) {
  for (int option = 0; (option = libsh_next_option(&session->options, argc, argv, "ah")) != LIBSH_OPTIONS_END;) {
    if (option == 'a') libsh_alias_free_all();
    if (option == 'a' || option == 'h') return 0;
  }

  int result = 0;
  for (const char* const name : std::span{argv + 1, argv + argc}) {
    if (!libsh_alias_remove(name)) result = report_not_found(session, name);
  }
  return result;
}

int cmd_env(libsh_ctx* session, int /*argc*/, char** /*argv*/) {
  for (const std::string& entry : libsh_env_entries()) session->write_proc(session->conn, (entry + '\n').c_str());
  return 0;
}

int cmd_unset(libsh_ctx* session, int argc, char** argv) {
  if (libsh_asks_for_help(&session->options, argc, argv)) {
    session->printf_proc(session->conn, "unset [var ...]\n%s\n\t-h Display this help\n", libsh_cmd_help_text("unset"));
    return 0;
  }
  const std::span names{argv + session->options.index, argv + argc};
  if (names.empty()) {
    session->printf_proc(session->conn, "unsetenv: Too few arguments\n");
    return -1;
  }
  for (const char* const name : names) libsh_unsetenv(name);
  return 0;
}
