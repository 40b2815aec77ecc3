/*
 * Connects the mount client to the shell: app_shell_register hands over the views, the command
 * table and the exit hook. cmd_mount blocks while the directory is served, so a list of commands
 * goes on only after the unmount. Bytes lost by an ended mount become the exit status
 * APP_EXIT_FAILED, both in the exit hook and after a run of commands.
 */
#include "zbue/shell_commands.h"

#include <cstdio>
#include <cstdlib>

#include "liblog/log2.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/view.h"
#include "libpal/value/registry.h"
#include "libsh/loop.h"
#include "libvfs/vfs.h"
#include "zbue/app.h"
#include "zbue/fuse/stop_request.h"
#include "zbue/mount.h"

// The empty entry ends the table, which is handed to libsh without a count.
const libsh_cmd app_cmds[] = {
    {.name = "mount", .handler = cmd_mount, .description = "Mount the url as a fuse device"},
    {.name = "umount", .handler = cmd_umount, .description = "Unmount disk device"},
    {},
};

namespace {

constexpr rvar APP_VIEWS[] = {
    {.name = "config", .desc = "View configuration parameters", .fn = app_conf_dump_text},
    {.name = "openfile", .desc = "View open file and dir", .fn = myfuse_openfile_view},
};

bool asks_for_help(int argc, char** argv) { return argc == 2 && sv_of(argv[1]) == "-h"; }

}  // namespace

int app_shell_register() {
  for (const rvar& view : APP_VIEWS) libsh_rvar_add(&view);
  libsh_set_app_cmds(app_cmds);
  libsh_set_exit_hook(app_shell_exit_hook);
  return 0;
}

int cmd_mount(libsh_ctx* session, int argc, char** argv) {
  if (argc != 2 || asks_for_help(argc, argv)) {
    session->printf_proc(session->conn, "mount [url]\n%s\nurl: Mount file path and parameters\n",
                         libsh_cmd_help_text("mount"));
    // With two arguments only "mount -h" gets here, and it succeeds; "mount" alone or "mount a b"
    // is a wrong call and answers -1.
    return argc == 2 ? 0 : -1;
  }

  char error[MYFUSE_ERROR_SIZE] = "";
  const int result = myfuse_mount(argv[1], error);
  PL_LOG(LOG2_DBG, "myfuse_mount ret=%d\n", result);
  // The signal asked the process, not only the mount, to end.
  if (myfuse_stop_requested()) session->exit_flag = true;
  if (result < 0) {
    session->printf_proc(session->conn, "error: %s log_file=[%s]\n", error, log2_get_file_name(nullptr).c_str());
  }
  return result;
}

int cmd_umount(libsh_ctx* session, int argc, char** argv) {
  if (asks_for_help(argc, argv)) {
    session->printf_proc(session->conn, "umount %s\n", libsh_cmd_help_text("umount"));
    return 0;
  }
  const int result = myfuse_unmount();
  PL_LOG(LOG2_DBG, "myfuse_unmount ret=%d\n", result);
  session->printf_proc(session->conn, "OK\n");
  return 0;
}

// Without a volume, or without a list from it, the answer is an empty text from os_strdup and not
// a literal, since the caller passes it to os_free.
char* myfuse_openfile_view() {
  char* const list = myfuse_vol != nullptr ? vfs_openfile_list(myfuse_vol) : nullptr;
  return list != nullptr ? list : os_strdup("");
}

// Unmounts before it asks about lost bytes, because myfuse_bytes_lost tells of mounts that have
// ended.
int app_shell_exit_hook() {
  const int result = myfuse_unmount();
  app_stop_server();
  // The shell ends the process next. A mount that lost bytes says so in the status, as it does without the shell.
  if (myfuse_bytes_lost()) std::exit(APP_EXIT_FAILED);
  return result;
}

void app_shell_run_commands(const char* /*address*/, int /*port*/, const char* commands) {
  // A stop signal during a mount ends the commands early.
  if (libsh_stdio_loop_str(commands) == 0) {
    // Each mount among the commands has ended by now, as cmd_mount returns only then, so the
    // answer covers them all.
    if (myfuse_bytes_lost()) std::exit(APP_EXIT_FAILED);
    return;
  }
  std::fputs("error: unbalanced quote in the commands\n", stderr);
  std::exit(EXIT_FAILURE);
}
