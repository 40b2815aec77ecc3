// The log routine: builds a line, and hands it to the outputs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "libbsv/hook.h"
#include "liblog/context.h"
#include "liblog/section.h"
#include "libpal/basic/verr.h"
#include "libpal/os/console.h"
#include "libpal/os/thread.h"
#include "libpal/os/time.h"
#include "libpal/string/view.h"

namespace {

// The closing NUL counts, so the longest text is 8191 characters.
constexpr size_t LINE_SIZE = 8192;
constexpr size_t TAG_SIZE = 256;
constexpr size_t OS_ERROR_SIZE = 256;

/// A line under construction. It neither allocates nor logs, and it is cut where the room ends.
class line_builder {
 public:
  /// Keeps `reserve` characters free for what must not be cut off.
  void start(size_t reserve) {
    len_ = 0;
    // The text may grow to here. With a reserve of 26 the limit is 8192 - 1 - 26 = 8165.
    limit_ = LINE_SIZE - 1 - reserve;
  }
  void release_reserve() { limit_ = LINE_SIZE - 1; }

  [[gnu::format(printf, 2, 0)]] void vappend(const char* fmt, va_list args) {
    // The size passed includes the NUL, hence the + 1. The result is the length that the whole
    // text would have had, so it has to be capped: with len_ 8160 and limit_ 8165, a text of 10
    // writes 5 characters and answers 10, and len_ becomes 8165.
    const int added = std::vsnprintf(text_ + len_, limit_ - len_ + 1, fmt, args);
    if (added > 0) len_ = std::min(len_ + added, limit_);
    // After a formatting error len_ has not moved, and this cuts off whatever was written past it.
    text_[len_] = '\0';
  }

  [[gnu::format(printf, 2, 3)]] void append(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vappend(fmt, args);
    va_end(args);
  }

  /// Whatever is appended next starts here.
  const char* end() const { return text_ + len_; }
  std::string_view text() const { return {text_, len_}; }

 private:
  char text_[LINE_SIZE];
  size_t len_;
  size_t limit_;
};

/// Guarded by log_section. It is not on the stack, so that a crash handler can log from a small one.
line_builder g_line;

// Borrows its pointers from the caller, so it must not outlive the call.
struct log_call {
  int flags;
  const char* tag;
  const char* file;
  int line;
  const char* func;
  int os_error;
};

int level_of(int flags) { return flags & LOG2_LEVEL_MASK; }

// The time has to stay the first part: syslog_write looks for it at the very start of the line to
// remove it.
void append_origin(line_builder& line, int parts, const log_call& call) {
  if ((parts & (LOG2_PART_TIME | LOG2_PART_TIME_MS)) != 0) {
    char time[OS_TIME_TEXT_SIZE];
    // With both time bits set, the form without milliseconds wins. without_time in syslog_line.cpp
    // makes the same choice.
    const int layout = (parts & LOG2_PART_TIME) != 0 ? OS_TIME_OF_DAY : OS_TIME_OF_DAY_MS;
    line.append("%s ", os_time_now_str(layout, time, sizeof time));
  }
  if ((parts & LOG2_PART_TID) != 0) line.append("[%d] ", os_gettid());
  if ((parts & LOG2_PART_TID_NAME) != 0) {
    char name[OS_THREAD_NAME_TEXT_SIZE];
    line.append("[%s] ", os_thread_name_get(name, sizeof name));
  }
  if ((parts & LOG2_PART_FILE) != 0) {
    std::string_view file = sv_of(call.file);
    // Without a slash, npos + 1 wraps to 0 and the name stays whole; "src/a.cpp" loses 4
    // characters and gives "a.cpp". Only the front is cut, so data() still ends at the NUL of the
    // original string.
    if ((parts & LOG2_PART_FILE_BASE) != 0) file.remove_prefix(file.find_last_of("/\\") + 1);
    line.append("[%s:%d] ", file.data(), call.line);
  }
}

int colour_of(int level) {
  switch (level) {
    case LOG2_CRIT: return OS_COLOR_BOLD_REVERSE_RED;
    case LOG2_ERR: return OS_COLOR_BOLD_RED;
    case LOG2_WARN: return OS_COLOR_BOLD_YELLOW;
    case LOG2_NOTI: return OS_COLOR_REVERSE_WHITE;
    case LOG2_DBG: return OS_COLOR_CYAN;
    case LOG2_VERB: return OS_COLOR_GREEN;
    default: return OS_COLOR_NONE;
  }
}

void log_console_write(const log2_ctx& ctx, int level, const char* line) {
  os_console_fputs_color(stderr, (ctx.flags & LOG2_PART_COLOUR) != 0 ? colour_of(level) : OS_COLOR_NONE, line);
  std::fflush(stderr);
}

/// A NUL follows `line`.
void write_outputs(log2_ctx& ctx, int level, const char* tag, std::string_view line, std::string_view record_text) {
  // A tag of up to 255 characters passes; a longer or null one becomes empty, so the outputs below
  // get no null tag.
  if (tag == nullptr || sv_of(tag).size() >= TAG_SIZE) tag = "";
  // Neither callback runs until both are set. Levels below LOG2_NOTI, the more severe ones, go to
  // error_cb.
  if (ctx.output_cb != nullptr && ctx.error_cb != nullptr) {
    (level < LOG2_NOTI ? ctx.error_cb : ctx.output_cb)(level, tag, line.data(), line.size());
  }
  if (ctx.console_on && level <= ctx.console_level) log_console_write(ctx, level, line.data());
  if (ctx.file_on) log_file_write(&ctx.file, level, tag, record_text);
  if (ctx.syslog_on) log_syslog_write(&ctx.syslog, level, tag, line);
  str_tail_buf_append(&ctx.recent, line.data());
}

/// The text for the log file and the message for the binary record are both tails of the one line.
[[gnu::format(printf, 3, 0)]] void write_line(log2_ctx& ctx, const log_call& call, const char* fmt, va_list args) {
  const bool with_error = (call.flags & LOG2_F_ERRNO) != 0;
  char os_error[OS_ERROR_SIZE];
  const std::string_view error_text = with_error ? os_strerror_r(call.os_error, os_error, sizeof os_error) : "";

  // The error text and the line end get their room before the caller's message can fill the line.
  g_line.start(error_text.size() + 1);
  append_origin(g_line, ctx.flags, call);
  // In "12:00:00 [42] f(): text" this points at "f()", and `message` below points at "text". Each
  // is taken just before its part is appended.
  const char* const record_text = g_line.end();
  if ((ctx.flags & LOG2_PART_FUNC) != 0 && call.func != nullptr) g_line.append("%s(): ", call.func);
  const char* const message = g_line.end();
  g_line.vappend(fmt, args);
  // From here the reserved room may be used, so the error text survives even when the message was
  // cut.
  g_line.release_reserve();
  if (with_error) g_line.append("%s\n", error_text.data());

  // This comes before a missing line end is added, and also for lines marked LOG2_F_RECORD, which
  // go no further than this call.
  bsv_log_hook(call.flags, call.tag, call.file, call.line, call.func, message);
  if ((call.flags & LOG2_F_RECORD) != 0) return;
  if (!g_line.text().ends_with('\n')) g_line.append("\n");
  write_outputs(ctx, level_of(call.flags), call.tag, g_line.text(), {record_text, g_line.end()});
}

/// Runs `write` under the lock, and then ends the process if the line calls for that.
template <typename Write>
int emit(log2_ctx& ctx, int flags, Write write) {
  // A smaller number is more severe. A line that is filtered out answers 0, as a written one does,
  // and does not end the process even when it is LOG2_CRIT.
  if (level_of(flags) > ctx.level) return 0;
  {
    const log_section section;
    // The outer call may still be using g_line, so a line logged from within an output or a signal
    // handler is dropped.
    if (section.nested()) return 0;
    // Asked again under the lock, as the shutdown may have happened while this thread waited.
    if (log2_is_shut_down()) return -1;
    ++ctx.busy;
    write();
    --ctx.busy;
  }
  // The lock is released by now. std::exit runs exit handlers and static destructors, and a line
  // that they log would be dropped as nested if the lock were still held.
  if (level_of(flags) == LOG2_CRIT && (flags & (LOG2_F_NOEXIT | LOG2_F_RECORD)) == 0) std::exit(EXIT_FAILURE);
  return 0;
}

}  // namespace

int log2_vprint(log2_ctx* ctx, int flags, const char* tag, const char* file, int line, const char* func,
                const char* fmt, va_list args) {
  // Comes first because later calls may change errno, and saved() supplies the error text of the
  // line.
  const errno_guard os_error;
  if (log2_is_shut_down()) return -1;
  ctx = log2_ctx_get(ctx);
  if (tag != nullptr && *tag == '\0') tag = "tag";

  // A hook takes the place of the whole routine: no level check, no lock, no outputs and no exit
  // after LOG2_CRIT. The local copy makes the test and the call use the same pointer.
  if (const log2_hook_fn hook = ctx->hook; hook != nullptr) {
    hook(flags, tag, file, line, func, os_error.saved(), fmt, args);
    return 0;
  }
  return emit(*ctx, flags, [&] { write_line(*ctx, {flags, tag, file, line, func, os_error.saved()}, fmt, args); });
}

int log2_print(log2_ctx* ctx, int flags, const char* tag, const char* file, int line, const char* func, const char* fmt,
               ...) {
  va_list args;
  va_start(args, fmt);
  const int result = log2_vprint(ctx, flags, tag, file, line, func, fmt, args);
  va_end(args);
  return result;
}

int log2_puts(log2_ctx* ctx, int flags, const char* tag, const char* file, int line, const char* func,
              const char* message) {
  // The "%s" keeps percent signs in the message from being read as a format.
  return log2_print(ctx, flags, tag, file, line, func, "%s", sv_of(message).data());
}

int log2_print_noctx(int flags, const char* tag, const char* file, int line, const char* func, const void* /*ignored*/,
                     const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int result = log2_vprint(nullptr, flags, tag, file, line, func, fmt, args);
  va_end(args);
  return result;
}

int log2_hook_print(int flags, const char* tag, const char* file, int line, const char* func, int os_error,
                    const char* fmt, va_list args) {
  // log2_vprint reads the error from errno, so the value that came as an argument is put back
  // there first.
  if ((flags & LOG2_F_ERRNO) != 0) errno = os_error;
  return log2_vprint(nullptr, flags, tag, file, line, func, fmt, args);
}

// Writes a finished line: no origin is added, no line end, and neither the context's hook nor
// bsv_log_hook is called. A negative `len` means that `line` ends with a NUL.
int log2_output(log2_ctx* ctx, int flags, const char* tag, const char* line, int len, const char* record_text) {
  const errno_guard keep;
  ctx = log2_ctx_get(ctx);
  return emit(*ctx, flags, [&] {
    // The copy supplies the NUL that write_outputs needs after the line, which a `line` with an
    // explicit length may lack.
    const std::string text{len < 0 ? std::string_view{line} : std::string_view{line, static_cast<size_t>(len)}};
    write_outputs(*ctx, level_of(flags), tag, text, record_text != nullptr ? record_text : std::string_view{text});
  });
}

int log2_write(log2_ctx* ctx, int flags, const char* tag, const char* text, int len) {
  return log2_output(ctx, flags, tag, text, len, nullptr);
}
