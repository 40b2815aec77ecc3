// Running other programs. A child's result is its exit code, or the number of the signal that killed or stopped it.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "libpal/basic/owner.h"

/// A fork for a child that is to run another program. No handler of this process runs in the child: the signals that
/// are caught get their default actions back before the child unblocks them. The caller's mask stays as it was.
pid_t os_fork_to_exec();

/// Runs a command through the shell. Answers its result, or -1.
int os_system(const char* command);
/// Answers the raw wait status, or -1.
int os_system1(const char* command);

/// The result that a wait status stands for, or -1. Anything but an exit is logged under `name`, which may be null.
int os_waitpid_status_2_eno(pid_t pid, int status, const char* name);

/// A child with one pipe for its data and another for its errors. It inherits no other descriptor above 2.
struct os_perrno {
  char* command;
  pid_t pid;
  int data_fd;  ///< The child's standard output (mode "r") or input (mode "w").
  int err_fd;
  bool done;   ///< The child has been reaped.
  int result;  ///< Valid once `done`.
};

/// `mode` is "r" or "w". Answers null with errno set. A program that cannot be started ends with errno as its result.
[[nodiscard]] os_perrno* os_popen(const char* command, const char* mode);
/// Without a shell: the command line is split into words, and the first is found through PATH.
[[nodiscard]] os_perrno* os_popen2(const char* command_line, const char* mode);

/// Closes the pipes, waits up to a second and frees the record; a child that still runs is left running. Answers as
/// os_perrno_wait.
int os_perrno_close(os_perrno* child);
using os_perrno_ptr = pl_owner<os_perrno, os_perrno_close>;

/// Each reads one pipe to its end, into a text that the caller frees with os_free; null when that fails. A child that
/// fills the other pipe meanwhile blocks for ever: os_popen_capture reads both.
[[nodiscard]] char* os_perrno_read_out(os_perrno* child);
[[nodiscard]] char* os_perrno_read_err(os_perrno* child);

/// Does not wait. Answers the result, 0 while the child runs (`done` tells the two apart), or -1.
int os_perrno_get(os_perrno* child);
/// Answers the result, or -1 on failure or time-out.
int os_perrno_wait(os_perrno* child, uint32_t timeout_ms);

enum os_popen_method { OS_POPEN_SHELL = 1, OS_POPEN_ARGV = 2 };

/// Runs a command to its end. Answers its result, or -1. `out` and `err` may each be null; otherwise they receive a
/// text to free with os_free, or null when it could not be captured.
int os_popen_capture(const char* command, os_popen_method method, char** out, char** err);
int os_popen_capture_sh(const char* command, char** out, char** err);
int os_popen_capture_argv(const char* command_line, char** out, char** err);

/// Forks a child that only reports a failed start and ends with status 1. Answers 0, or -1 when the fork fails.
int os_fork_failing_child();

enum os_power_action : int { OS_POWER_HALT = 0, OS_POWER_OFF = 1, OS_POWER_REBOOT = 2 };

/// Halts, powers off or reboots the machine. Answers false for an unknown action, and when its command fails.
bool os_power(os_power_action action);
