// The interpreter: from a line of text to the handlers of its commands.
#pragma once

#include "libsh/libsh.h"

/// Runs the commands of a line until one answers a negative result; a blank line repeats the last one. Every line but a
/// comment or an assignment ends at least one reply. Answers the last result, or -1 for a line that is too long or has
/// an unbalanced quote, of which nothing runs and the reply says why.
int libsh_exec_line(libsh_ctx* session, const char* line);

/// Runs one command, which may be an alias or an assignment, and ends its reply.
int exec_command2(libsh_ctx* session, const char* command);

/// Answers the handler's result, or VERR_UNIMPLEMENTED for an unknown command. A null session replies on the console.
int libsh_cmd_exec_argv(libsh_ctx* session, int argc, char** argv);
int libsh_exec_argv(int argc, char** argv);

/// Replies that a line was too long to be run. Answers -1.
int libsh_report_long_line(libsh_ctx* session);
/// The same as a whole reply, after which a blank line repeats nothing.
int libsh_refuse_long_line(libsh_ctx* session);
