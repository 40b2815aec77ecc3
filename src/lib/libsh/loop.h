// Session loops: each reads lines from one source and runs them, until a command ends the session or the source ends.
#pragma once

#include <cstddef>

#include "libnet/conn.h"
#include "libsh/libsh.h"

/// The console session. Answers 0.
int libsh_stdio_loop();

/// A console session whose lines are the commands of a text, separated by ';'. When they are used up, the exit hook
/// runs and the process ends with status 0; it answers 0 after "exit" or "quit", and -1, with nothing run,
/// when the text has an unbalanced quote.
int libsh_stdio_loop_str(const char* commands);

/// A session on the server end of a named pipe. Answers 0, or -1 when the pipe cannot be opened.
int libsh_pipe_loop(const char* name);
/// Closes the pipe of libsh_pipe_loop, when one is open and its session has ended. Answers 0.
int libsh_pipe_close();

/// `handle` is the socket in NET_MODE and the pipe server in PIPE_MODE. Each answers 0, or -1 for an invalid mode.
int libsh_loop_run(libsh_mode mode, net_handle handle);
int libsh_loop_ctx_init(libsh_ctx* session, net_conn* conn, libsh_mode mode, net_handle handle);
int libsh_loop_imp(libsh_ctx* session);
int libsh_loop_read_eval(libsh_ctx* session);

/// Reads a console line. Answers its length; 0 also when there is none.
int libsh_gets(const char* prompt, char* line, size_t size);
