// The application: its run step, and the hooks that main gives to the framework.
#pragma once

/// The exit status of a failed mount, and of a process in which a mount could not store all that it had taken.
inline constexpr int APP_EXIT_FAILED = 255;

/// Mounts the command line's target, or runs the console shell without one. Answers 0, or -1 for a failed mount or
/// bytes lost.
int app_start_server();
/// Sets the stop flag of g_app. Answers 0.
int app_stop_server();

/// Answers 0, or -1 when the file cannot be loaded.
int app_conf_file_init(const char* ini_path);
/// The caller frees the text with os_free.
[[nodiscard]] char* app_conf_dump_text();

void app_init_hook();
void app_lib_exit();

/// Both run inside a signal handler, and unmount lazily. While a mount runs, the stop handler then asks it to end in
/// order; otherwise it ends the process, with APP_EXIT_FAILED when a mount has lost bytes.
void app_sig_stop_handler(int signo);
/// Unmounts lazily.
void painc_callback_handler();
