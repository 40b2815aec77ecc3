// Where the running program and other programs are. A routine answers 0, or -1, also for a result that does not fit.
#pragma once

#include <cstddef>

/// The absolute path of the running executable.
int os_exe_get_path(char* buf, size_t size);
/// The same from the command line and the working directory, for a system without /proc/self/exe.
int os_exe_get_name(char* buf, size_t size);
/// Its directory, without a separator at the end.
int os_exe_get_dir(char* buf, size_t size);
int os_chdir_exe();

/// Joins the arguments, quoting those that hold a blank, and cuts the text to `size`. Answers `buf`.
char* os_cmdline_join(int argc, const char* const* argv, char* buf, size_t size);

/// The real path of a command, looked up through PATH, into PL_MAX_PATH bytes. When there is none, the name is copied.
int os_which(const char* name, char* out);
/// As os_which for the first word of a command line; the rest follows unchanged.
int os_which2(const char* line, char* out);
