// What the mount client adds to the shell: "mount", "umount", and the views "config" and "openfile".
#pragma once

#include "libsh/libsh.h"

extern const libsh_cmd app_cmds[];

/// Call it after libsh_init. Answers 0.
int app_shell_register();

/// Holds the shell until the directory is unmounted.
int cmd_mount(libsh_ctx* session, int argc, char** argv);
int cmd_umount(libsh_ctx* session, int argc, char** argv);

/// The open handles of the mounted volume, as a text to free with os_free.
[[nodiscard]] char* myfuse_openfile_view();

/// Unmounts, and sets the stop flag. Ends the process with APP_EXIT_FAILED when a mount has lost bytes.
int app_shell_exit_hook();

/// The hook shell_connet_cmd of g_app: runs the commands in the local shell, whatever the address.
void app_shell_run_commands(const char* address, int port, const char* commands);
