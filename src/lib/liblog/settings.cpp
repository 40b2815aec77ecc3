// Changing and reading the settings of a log context.
#include <cstdio>

#include "liblog/context.h"
#include "liblog/level.h"
#include "liblog/section.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/thread.h"
#include "libpal/string/quote.h"
#include "libpal/string/url.h"

namespace {

/// Sets one field, and keeps the shortcut of PL_LOG in step.
template <typename Field, typename Value>
int set(Field& field, Value value) {
  // Held over both steps, so that the threshold matches the fields it is worked out from.
  const log_section section;
  field = value;
  const log2_ctx* const process = log2_ctx_get(nullptr);
  // Worked out anew after a change to any field of any context, but from the process-wide context
  // alone. With a hook there the threshold is the highest level, since a hook is given lines of
  // every level; without one, a level of 6 gives 6.
  g_log2_threshold = process->hook != nullptr ? LOG2_LEVEL_MASK : process->level.load();
  return 0;
}

template <typename Field>
int set_by_name(Field& field, const char* level_name) {
  // An unknown name gives a negative number, and the field keeps its value.
  const int level = log_level_2_int(level_name);
  return level >= 0 ? set(field, level) : -1;
}

// Each overload of log2_ioctl knows only the codes for its own type of value. A code that belongs
// to another overload ends here too, such as LOG2_IOCTL_LEVEL with a text.
int invalid_code(int code) {
  std::fprintf(stderr, "Invalid command code=%d\n", code);
  return -1;
}

}  // namespace

int log2_ioctl(log2_ctx* ctx, int code, int value) {
  ctx = log2_ctx_get(ctx);
  switch (code) {
    case LOG2_IOCTL_LEVEL: return set(ctx->level, value);
    case LOG2_IOCTL_FLAGS: return set(ctx->flags, value);
    // The size and the count go to the log file's own routines, which take the lock themselves;
    // the other codes write a field through set().
    case LOG2_IOCTL_FILE_SIZE: return log_file_set_size(&ctx->file, value);
    case LOG2_IOCTL_FILE_NUM: return log_file_set_max_num(&ctx->file, value);
    case LOG2_IOCTL_CONSOLE_ON: return set(ctx->console_on, value != 0);
    case LOG2_IOCTL_FILE_ON: return set(ctx->file_on, value != 0);
    case LOG2_IOCTL_SYSLOG_ON: return set(ctx->syslog_on, value != 0);
    default: return invalid_code(code);
  }
}

int log2_ioctl(log2_ctx* ctx, int code, const char* text) {
  ctx = log2_ctx_get(ctx);
  switch (code) {
    case LOG2_IOCTL_LEVEL_STR: return set_by_name(ctx->level, text);
    case LOG2_IOCTL_CONSOLE_LEVEL_STR: return set_by_name(ctx->console_level, text);
    case LOG2_IOCTL_FLAGS_STR: return set(ctx->flags, log_flags_2_int(text));
    // A file name has an assertion of its own; the other outputs have nothing to open without their text.
    case LOG2_IOCTL_FILE: return log_file_open(&ctx->file, text);
    case LOG2_IOCTL_FILE_DIR: return text != nullptr ? log_file_set_dir(&ctx->file, text) : -1;
    case LOG2_IOCTL_FILE_KEY: return text != nullptr ? log_file_set_key(&ctx->file, text) : -1;
    case LOG2_IOCTL_BSVNET_URL: return text != nullptr ? log_bsv_udp_open(&ctx->bsvnet, text) : -1;
    // This stores the target only. Lines flow once LOG2_IOCTL_SYSLOG_ON is set as well.
    case LOG2_IOCTL_SYSLOG_URL: return text != nullptr ? log_net_open(&ctx->syslog, text) : -1;
    default: return invalid_code(code);
  }
}

int log2_ioctl(log2_ctx* ctx, int code, log2_line_fn callback) {
  ctx = log2_ctx_get(ctx);
  switch (code) {
    // Setting one callback has no effect on the output until the other is set too, as
    // write_outputs asks for both.
    case LOG2_IOCTL_OUTPUT_CB: return set(ctx->output_cb, callback);
    case LOG2_IOCTL_ERROR_CB: return set(ctx->error_cb, callback);
    default: return invalid_code(code);
  }
}

int log2_ioctl(log2_ctx* ctx, int code, int* out, size_t out_size) {
  if (code != LOG2_IOCTL_GET_LEVEL) return invalid_code(code);
  // On either failure `out` is left untouched.
  if (out_size < sizeof *out) return -1;
  *out = log2_get_level(ctx);
  return 0;
}

// Moves both thresholds, where LOG2_IOCTL_LEVEL moves only the general one. emit() tests the
// general level first, so a console level above it shows nothing more: with a console level of 8
// and a level of 6, lines up to 6 appear. The two changes take the lock separately, so another
// thread can log between them.
void log2_set_level(log2_ctx* ctx, int level) {
  ctx = log2_ctx_get(ctx);
  set(ctx->console_level, level);
  set(ctx->level, level);
}

int log2_set_level_name(log2_ctx* ctx, const char* name) {
  const int level = log_level_2_int(name);
  // Checked before anything is set, so an unknown name changes neither level.
  if (level < 0) return -1;
  log2_set_level(ctx, level);
  return 0;
}

int log2_get_level(log2_ctx* ctx) { return log2_ctx_get(ctx)->level; }

const char* log2_get_level_name(log2_ctx* ctx) { return log_int_2_level(log2_get_level(ctx)); }

// Passing null removes the hook, and set() then brings the threshold back to the level of the
// process-wide context.
void log2_set_hook(log2_ctx* ctx, log2_hook_fn hook) { set(log2_ctx_get(ctx)->hook, hook); }

int log2_set_file(log2_ctx* ctx, const char* path) {
  const int result = log2_ioctl(ctx, LOG2_IOCTL_FILE, path);
  // The switch goes on whatever the open answered; the caller learns of a failure from the result.
  log2_ioctl(ctx, LOG2_IOCTL_FILE_ON, 1);
  return result;
}

std::string log2_get_file_name(log2_ctx* ctx) { return log_file_get_name(&log2_ctx_get(ctx)->file); }

int log2_get_file_handle(log2_ctx* ctx) { return log_file_get_handle(&log2_ctx_get(ctx)->file); }

void log2_get_info(log2_ctx* ctx, log2_info* out) {
  ctx = log2_ctx_get(ctx);
  // Makes the fields one consistent snapshot. The getters called below ask for the lock again and
  // pass as nested, which is what keeps them from deadlocking on it.
  const log_section section;
  *out = {
      .level = ctx->level,
      .flags = ctx->flags,
      .console_on = ctx->console_on,
      .file_on = ctx->file_on,
      .file_name = log_file_get_name(&ctx->file),
      .file_max_size = log_file_get_max_size(&ctx->file),
      .syslog_on = ctx->syslog_on,
      .syslog_url = log_syslog_get_url(&ctx->syslog),
      .bsvlog_url = log_bsv_udp_get_url(&ctx->bsvnet),
  };
}

// The caller owns the text. It is built from a snapshot, so the lock is not held while formatting.
// URLs are masked before they are quoted, and the temporary strings live until os_asprintf
// returns.
char* log2_dump_info(log2_ctx* ctx) {
  log2_info info{};
  log2_get_info(ctx, &info);
  char* text = nullptr;
  os_asprintf(&text,
              "log_level=%s\n"
              "log_shell_enale_out=%d\n"
              "log_file_enale_out=%d\n"
              "log_file_name=%s\n"
              "log_file_max_size=%d\n"
              "log_syslog_enale_out=%d\n"
              "log_syslog_url=%s\n"
              "log_bsvlog_url=%s\n",
              log_int_2_level(info.level), info.console_on, info.file_on, str_sq_quoted(info.file_name).c_str(),
              info.file_max_size, info.syslog_on, str_sq_quoted(url_masked(info.syslog_url)).c_str(),
              str_sq_quoted(url_masked(info.bsvlog_url)).c_str());
  return text;
}

// The name belongs to the calling thread and not to a context, so it shows in the lines of every
// context that prints thread names. Null removes it.
void log2_thread_name_set(log2_ctx* /*ctx*/, const char* name) {
  if (name != nullptr) {
    os_thread_name_set(name);
  } else {
    os_thread_name_del();
  }
}
