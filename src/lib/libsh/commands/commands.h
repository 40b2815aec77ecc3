// The built-in commands. Each handler answers 0, 1 for missing arguments or an unknown name, or a negative number.
#pragma once

#include "libsh/libsh.h"

extern const libsh_cmd libsh_builtin_cmds[];

int cmd_help(libsh_ctx* session, int argc, char** argv);
int cmd_exit(libsh_ctx* session, int argc, char** argv);
int cmd_quit(libsh_ctx* session, int argc, char** argv);

int cmd_show(libsh_ctx* session, int argc, char** argv);
int cmd_set(libsh_ctx* session, int argc, char** argv);
int cmd_call(libsh_ctx* session, int argc, char** argv);
void cmd_set_help(libsh_ctx* session);
void libsh_register_views();
void libsh_register_callables();

int cmd_alias(libsh_ctx* session, int argc, char** argv);
int cmd_unalias(libsh_ctx* session, int argc, char** argv);
int cmd_env(libsh_ctx* session, int argc, char** argv);
int cmd_unset(libsh_ctx* session, int argc, char** argv);

int cmd_pwd(libsh_ctx* session, int argc, char** argv);
/// In no table, but an application may list it.
int cmd_cd(libsh_ctx* session, int argc, char** argv);

int cmd_echo(libsh_ctx* session, int argc, char** argv);
int cmd_source(libsh_ctx* session, int argc, char** argv);

/// A pipeline of programs, and one of the shell's own commands. Both print what they capture on the process's streams.
int cmd_system2(libsh_ctx* session, int argc, char** argv);
int cmd_system3(libsh_ctx* session, int argc, char** argv);
