// Facts about running processes, from /proc.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "libpal/comm/vec.h"

pid_t os_getpid2();

bool os_proc_exists(pid_t pid);

/// `path` holds PL_MAX_PATH bytes. Answers 0 or -1.
int os_proc_exe(pid_t pid, char* path);

/// The arguments joined by blanks, quoted where they need it, and cut to `size`. Answers 0 or -1.
int os_proc_cmdline(pid_t pid, char* text, size_t size);

/// The processes that run a program; a bare name is found through PATH. The caller frees the array. Null on failure.
[[nodiscard]] vec_u32* os_proc_find_by_exe(const char* program);

/// Answers whether SIGKILL was sent. Takes only the id of a single process.
bool os_proc_kill(pid_t pid);
