// The log interface. It is declared here, so that every layer can log, and implemented by liblog.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>

/// Levels: the low byte of a call's flags.
inline constexpr int LOG2_CRIT = 2;  ///< Ends the process with status 1, unless LOG2_F_NOEXIT is set.
inline constexpr int LOG2_ERR = 3;
inline constexpr int LOG2_WARN = 4;
inline constexpr int LOG2_NOTI = 5;
inline constexpr int LOG2_INFO = 6;
inline constexpr int LOG2_DBG = 7;
inline constexpr int LOG2_VERB = 8;
inline constexpr int LOG2_LEVEL_MASK = 0xff;

inline constexpr int LOG2_F_ERRNO = 0x100;   ///< The text of errno follows the message.
inline constexpr int LOG2_F_NOEXIT = 0x200;  ///< A LOG2_CRIT line does not end the process.
inline constexpr int LOG2_F_BSVNET = 0x400;  ///< The line's binary record also goes to the binary network log.
inline constexpr int LOG2_F_RECORD = 0x800;  ///< A binary record only, and no text.

struct log2_ctx;

/// Logs one line through `ctx`, or through the process-wide context when that is null. Answers 0, or -1 after
/// shut-down. Keeps errno. Any thread may call it; a call from inside the routine itself is dropped.
[[gnu::format(printf, 7, 8)]] int log2_print(log2_ctx* ctx, int flags, const char* tag, const char* file, int line,
                                             const char* func, const char* fmt, ...);
[[gnu::format(printf, 7, 0)]] int log2_vprint(log2_ctx* ctx, int flags, const char* tag, const char* file, int line,
                                              const char* func, const char* fmt, va_list args);

/// The highest level that the process-wide context has a use for. Only liblog writes it.
extern std::atomic<int> g_log2_threshold;

inline bool log2_enabled(int flags) {
  return (flags & LOG2_LEVEL_MASK) <= g_log2_threshold.load(std::memory_order_relaxed);
}

/// Logs under the tag of the calling library. Below the level it costs one comparison and evaluates no argument.
#define PL_LOG(flags, ...) PL_LOG_AS(__func__, flags, __VA_ARGS__)

/// As PL_LOG, for a line that speaks for the function named `func`.
#define PL_LOG_AS(func, flags, ...)                                                           \
  do {                                                                                        \
    if (const int pl_log_flags = (flags); log2_enabled(pl_log_flags)) {                       \
      log2_print(nullptr, pl_log_flags, PL_LOG_TAG, __FILE__, __LINE__, (func), __VA_ARGS__); \
    }                                                                                         \
  } while (false)

/// The word by which a log file shows a level, such as "ERROR".
const char* log_int_2_word(int level);

/// The codes of log2_ioctl. Those that end in _STR, _URL, _FILE, _DIR or _KEY take a text.
inline constexpr int LOG2_IOCTL_LEVEL = 1;
inline constexpr int LOG2_IOCTL_FLAGS = 2;
inline constexpr int LOG2_IOCTL_LEVEL_STR = 3;
inline constexpr int LOG2_IOCTL_CONSOLE_LEVEL_STR = 4;
inline constexpr int LOG2_IOCTL_FLAGS_STR = 5;
inline constexpr int LOG2_IOCTL_OUTPUT_CB = 6;
inline constexpr int LOG2_IOCTL_ERROR_CB = 7;
inline constexpr int LOG2_IOCTL_GET_LEVEL = 8;
inline constexpr int LOG2_IOCTL_FILE = 20;
inline constexpr int LOG2_IOCTL_FILE_DIR = 21;
inline constexpr int LOG2_IOCTL_FILE_SIZE = 22;
inline constexpr int LOG2_IOCTL_FILE_NUM = 23;
inline constexpr int LOG2_IOCTL_FILE_KEY = 24;
inline constexpr int LOG2_IOCTL_BSVNET_URL = 30;
inline constexpr int LOG2_IOCTL_SYSLOG_URL = 31;
inline constexpr int LOG2_IOCTL_CONSOLE_ON = 40;
inline constexpr int LOG2_IOCTL_FILE_ON = 42;
inline constexpr int LOG2_IOCTL_SYSLOG_ON = 43;

/// Changes one setting, from any thread. Answers 0, or -1; a code that takes another kind of argument is invalid.
int log2_ioctl(log2_ctx* ctx, int code, int value);
int log2_ioctl(log2_ctx* ctx, int code, const char* text);

/// Sets the level of the context and of its console. Answers -1, and changes nothing, for an unknown name.
int log2_set_level_name(log2_ctx* ctx, const char* name);

/// Configures logging from the section "log" of an INI file, or from "log_<name>" when `name` is not null. The first
/// call answers the process-wide context; the next answers a separate one, which the caller ends with log2_exit.
log2_ctx* log2_init_file(const char* file, const char* name);

inline constexpr size_t LOG2_LAST_LINES_SIZE = 1024;

struct log2_recent_lines {
  char text[LOG2_LAST_LINES_SIZE];
};

/// A copy of the newest lines. A signal handler may ask for it whatever its thread was doing.
log2_recent_lines log2_last_lines(log2_ctx* ctx);

/// Closes the outputs of a context and frees it. For the process-wide one this lasts until log2_start, other threads
/// may go on calling, and a second call answers 1; otherwise the answer is 0.
int log2_exit(log2_ctx* ctx);
/// Brings the process-wide context back after log2_exit, with the settings that a new process finds; does nothing
/// while it is up. For start-up, while no other thread logs. Answers 0.
int log2_start();
