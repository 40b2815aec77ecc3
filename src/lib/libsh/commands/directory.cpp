// The commands over the working directory.

#include "libpal/basic/limits.h"
#include "libpal/basic/verr.h"
#include "libpal/os/path_ops.h"
#include "libpal/string/view.h"
#include "libsh/commands/commands.h"
#include "libsh/environment.h"

namespace {

std::string destination_of(std::string_view argument) {
  if (argument == "--") return std::string{sv_of(libsh_getenv("HOME"))};
  if (argument == "-") return std::string{sv_of(libsh_getenv("OLDPWD"))};
  return std::string{argument};
}

}  // namespace

int cmd_pwd(libsh_ctx* session, int argc, char** argv) {
  if (libsh_asks_for_help(&session->options, argc, argv)) {
    session->printf_proc(session->conn, "pwd\n%s\n\t-h Display this help\n", libsh_cmd_help_text("pwd"));
    return 0;
  }
  char dir[PL_MAX_PATH];
  if (os_getcwd(dir, sizeof dir) == nullptr) {
    session->printf_proc(session->conn, "os_getcwd err: [%s]\n", os_errno_str());
    return -1;
  }
  session->printf_proc(session->conn, "%s\n", dir);
  return 0;
}

int cmd_cd(libsh_ctx* session, int argc, char** argv) {
  if (libsh_asks_for_help(&session->options, argc, argv)) {
    session->printf_proc(session->conn, "cd [directory]\n%s\n\t-h Display this help\n", libsh_cmd_help_text("cd"));
    return 0;
  }
  if (argc > 2) {
    session->printf_proc(session->conn, "cd: too many arguments\n");
    return -1;
  }
  char previous[PL_MAX_PATH];
  if (os_getcwd(previous, sizeof previous) == nullptr) {
    session->printf_proc(session->conn, "getcwd err: [%s]\n", os_errno_str());
    return -1;
  }
  const std::string destination = destination_of(argc == 2 ? argv[1] : "--");
  if (os_chdir(destination.c_str()) != 0) {
    session->printf_proc(session->conn, "cd: %s err: [%s]\n", destination.c_str(), os_errno_str());
    return -1;
  }
  libsh_setenv("OLDPWD", previous);
  return 0;
}
