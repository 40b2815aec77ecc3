// The commands that reach the registries: "show", "set" and "call".

#include "libpal/basic/verr_codes.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/view.h"
#include "libsh/commands/commands.h"
#include "libsh/state.h"

namespace {

void print_listing(libsh_ctx* session, const char* command, const os_text& listing) {
  session->printf_proc(session->conn, "%s\n%s", libsh_cmd_help_text(command), listing ? listing.get() : "");
}

}  // namespace

int cmd_show(libsh_ctx* session, int argc, char** argv) {
  if (argc != 2) {
    print_listing(session, "show", os_text{rvar_mgr_dump(g_libsh.views)});
    return 0;
  }
  if (!rvar_mgr_exists(g_libsh.views, argv[1])) {
    session->printf_proc(session->conn, "error: The show variable '%s' does not exist\n", argv[1]);
    return VERR_UNIMPLEMENTED;
  }
  if (const os_text text{rvar_mgr_call(g_libsh.views, argv[1])}) session->write_proc(session->conn, text.get());
  return 0;
}

void cmd_set_help(libsh_ctx* session) { print_listing(session, "set", os_text{dvar_mgr_dump(g_libsh.variables)}); }

int cmd_set(libsh_ctx* session, int argc, char** argv) {
  if (argc != 3) {
    cmd_set_help(session);
    return argc == 2 && sv_of(argv[1]) == "-h" ? 0 : -1;
  }
  char error[DVAR_ERROR_SIZE] = "";
  const int result = libsh_dvar_set(argv[1], argv[2], error);
  if (result < 0) session->printf_proc(session->conn, "error: %s\n", error);
  return result;
}

int cmd_call(libsh_ctx* session, int argc, char** argv) {
  if (argc < 2) {
    print_listing(session, "call", os_text{fvar_mgr_dump(g_libsh.callables, "call")});
    return -1;
  }
  if (!fvar_mgr_exists(g_libsh.callables, argv[1])) {
    session->printf_proc(session->conn, "error: The call func '%s' does not exist\n", argv[1]);
    return VERR_UNIMPLEMENTED;
  }
  return fvar_mgr_call(g_libsh.callables, argv[1], session, argc - 1, argv + 1);
}
