// The log routine's variants and settings, beyond what libpal/basic/log.h declares.
//
// A null context selects the process-wide one. Any thread may call these routines, also after shut-down.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "libpal/basic/log.h"
#include "libpal/basic/owner.h"

/// The parts of a console line, in the order in which they are shown.
inline constexpr int LOG2_PART_TIME = 0x02;
inline constexpr int LOG2_PART_TIME_MS = 0x40;  ///< Only without LOG2_PART_TIME.
inline constexpr int LOG2_PART_TID = 0x01;
inline constexpr int LOG2_PART_TID_NAME = 0x80;
inline constexpr int LOG2_PART_FILE = 0x08;
inline constexpr int LOG2_PART_FILE_BASE = 0x10;  ///< The source file is shown without its directories.
inline constexpr int LOG2_PART_FUNC = 0x04;
inline constexpr int LOG2_PART_COLOUR = 0x20;

/// Is given every line, with the context locked: what it logs is dropped.
using log2_line_fn = void (*)(int level, const char* tag, const char* line, size_t len);

/// Takes over every call, before the level filter and without a lock. Its answer is ignored.
using log2_hook_fn = int (*)(int flags, const char* tag, const char* file, int line, const char* func, int os_error,
                             const char* fmt, va_list args);

struct log2_info {
  int level;
  int flags;
  bool console_on;
  bool file_on;
  std::string file_name;
  int file_max_size;
  bool syslog_on;
  std::string syslog_url;
  std::string bsvlog_url;
};

/// A separate context with the default settings.
[[nodiscard]] log2_ctx* log2_ctx_new();
using log2_ctx_ptr = pl_owner<log2_ctx, log2_exit>;
log2_ctx* log2_ctx_get(log2_ctx* ctx);

int log2_puts(log2_ctx* ctx, int flags, const char* tag, const char* file, int line, const char* func,
              const char* message);
[[gnu::format(printf, 7, 8)]] int log2_print_noctx(int flags, const char* tag, const char* file, int line,
                                                   const char* func, const void* ignored, const char* fmt, ...);
/// Takes the arguments of a hook, and logs them through the process-wide context.
[[gnu::format(printf, 7, 0)]] int log2_hook_print(int flags, const char* tag, const char* file, int line,
                                                  const char* func, int os_error, const char* fmt, va_list args);

/// Hands a finished line to the outputs: no prefix, no hook, no binary record. A `len` of -1 measures the text. The
/// log file takes `record_text` in place of the line when it is given.
int log2_output(log2_ctx* ctx, int flags, const char* tag, const char* line, int len, const char* record_text);
int log2_write(log2_ctx* ctx, int flags, const char* tag, const char* text, int len);

/// The callbacks are called only while both are set.
int log2_ioctl(log2_ctx* ctx, int code, log2_line_fn callback);
int log2_ioctl(log2_ctx* ctx, int code, int* out, size_t out_size);

/// Sets the level of the context and of its console.
void log2_set_level(log2_ctx* ctx, int level);
int log2_get_level(log2_ctx* ctx);
const char* log2_get_level_name(log2_ctx* ctx);

/// Null removes the hook.
void log2_set_hook(log2_ctx* ctx, log2_hook_fn hook);
/// How many calls are in progress.
int log2_is_busy(log2_ctx* ctx);

/// Opens the log file and turns the file output on. Answers 0, or -1.
int log2_set_file(log2_ctx* ctx, const char* path);
/// Empty without a log file.
std::string log2_get_file_name(log2_ctx* ctx);
/// The descriptor of the text log, or -1.
int log2_get_file_handle(log2_ctx* ctx);

void log2_get_info(log2_ctx* ctx, log2_info* out);
/// The same as lines of key=value. The caller frees the text with os_free.
[[nodiscard]] char* log2_dump_info(log2_ctx* ctx);

/// Names the calling thread in the log lines; null removes its name.
void log2_thread_name_set(log2_ctx* ctx, const char* name);
