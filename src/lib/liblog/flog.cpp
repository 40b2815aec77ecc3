/*
 * Pairs an open stream with the path and options needed to open it again, and leaves writing,
 * reopening and trimming to capped_text_append. flog_open hands out a context only if the file
 * opens, and flog_close ends it. flog_printf formats on its own stack, then goes through
 * flog_write, where the context's mutex puts threads in turn.
 */
#include "liblog/flog.h"

#include <cstdarg>
#include <mutex>
#include <string>

#include "liblog/capped_text.h"
#include "libpal/basic/log.h"
#include "libpal/basic/verr.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"

struct flog_ctx {
  std::string path;
  flog_opt opt;
  std::mutex mutex;  ///< Guards `file` and `notes`.
  vfile_ptr file;
  capped_text_notes notes;

  // Borrows `path` and `notes`, so it must not outlive the context. Missing directories are not
  // made.
  capped_text_target target() { return {.path = path.c_str(), .notes = &notes}; }
};

namespace {

constexpr size_t MESSAGE_SIZE = 4096;

}  // namespace

flog_ctx* flog_open(const char* path, const flog_opt* opt) {
  os_object<flog_ctx> ctx = os_make<flog_ctx>();
  if (!ctx) return nullptr;
  ctx->path = path;
  if (opt != nullptr) ctx->opt = *opt;
  ctx->file.reset(capped_text_open(ctx->target(), CAPPED_TEXT_APPEND));
  if (!ctx->file) {
    PL_LOG(LOG2_DBG, "fopen %s error: %s\n", path, os_errno_str());
    return nullptr;
  }
  return ctx.release();
}

int flog_close(flog_ctx* ctx) {
  if (ctx == nullptr) return -1;
  os_delete(ctx);
  return 0;
}

int flog_write(flog_ctx* ctx, const char* text, size_t len) {
  if (ctx == nullptr) return -1;
  // Held through the append, which may swap `file` for another stream when it reopens or trims.
  const std::lock_guard lock{ctx->mutex};
  const std::string head = (ctx->opt.flags & FLOG_F_TIME) != 0 ? str_format("%s ", os_time_now_str(OS_TIME_FULL)) : "";
  return capped_text_append(ctx->file, ctx->target(), head, {text, len}, ctx->opt.max_size);
}

int flog_printf(flog_ctx* ctx, const char* fmt, ...) {
  char message[MESSAGE_SIZE];
  va_list args;
  va_start(args, fmt);
  const int len = str_vsprintf_s2(message, sizeof message, fmt, args);
  va_end(args);
  return len < 0 ? -1 : flog_write(ctx, message, len);
}

// Needs no lock, as `opt` does not change after flog_open.
uint32_t flog_get_flags(const flog_ctx* ctx) { return ctx->opt.flags; }
