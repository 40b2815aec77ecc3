// Shorthands for running a command. Each answers the child's result as process.h describes it, or -1.
#pragma once

#include <cstddef>

inline constexpr size_t OS_SYSTEM_ERROR_SIZE = 4096;

/// Runs without a shell. `out` and `err` may each be null; otherwise they receive a text to free with os_free.
int os_system_capture(const char* command_line, char** out, char** err);
/// The same into buffers; an output that does not fit is left out whole. `*out_size` becomes the size of what was
/// stored, NUL included. `err` holds OS_SYSTEM_ERROR_SIZE bytes, and is trimmed. Without room for a NUL in `out`
/// nothing runs, and the answer is -1 with EINVAL.
int os_system_buf(const char* command_line, char* out, size_t* out_size, char* err);
/// The same into the debug log.
int os_system_dbg(const char* command_line);

/// Runs through the shell. A command of 8192 bytes or more is not run.
[[gnu::format(printf, 1, 2)]] int os_system_fmt(const char* fmt, ...);
/// Runs through the shell, and answers the raw wait status.
int os_system2(const char* command);
