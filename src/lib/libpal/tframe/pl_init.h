// Start-up and shut-down of the platform library. Main thread only.
#pragma once

/// Sets limits, signal handlers and the library's global state up, and fills the host facts of g_app. Answers 0; when
/// the library is already up it does nothing, so the steps of start-up may call it themselves.
int pl_init();

/// Answers 0; does nothing when the library is down. Other threads may go on logging: their lines are dropped.
int pl_exit();

[[noreturn]] void pl_exit_process(int code);

/// Applies the level that the environment variable ZB_LOG_LEVEL names, if it names one.
void pl_apply_env_log_level();

/// Where a configuration file belongs: in the directory "conf" beside the executable when there is one, else beside
/// the executable itself. `path` holds PL_MAX_PATH bytes, and is answered.
char* pl_conf_path(char* path, const char* name);

/// Raises a resource limit as far as it goes. Answers 0 or -1.
int os_ulimit(int resource);

/// Raises the limits on open files, file size and locks, and sets the file-creation mask to 022. Answers 0.
int os_init_limits();
