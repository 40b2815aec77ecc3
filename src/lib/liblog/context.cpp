#include "liblog/context.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "libbsv/registry.h"
#include "liblog/section.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/thread.h"

constinit std::atomic<int> g_log2_threshold{LOG2_DBG};

namespace {

constinit std::atomic<bool> g_shut_down{false};

/// Never destroyed: threads and exit handlers log until the process is gone.
log2_ctx* process_context() {
  alignas(log2_ctx) static std::byte storage[sizeof(log2_ctx)];
  static log2_ctx* const ctx = new (storage) log2_ctx;
  return ctx;
}

void close_outputs(log2_ctx& ctx) {
  log_bsv_udp_close(&ctx.bsvnet);
  log_syslog_close(&ctx.syslog);
  log_file_exit(&ctx.file);
}

int shut_down() {
  if (g_shut_down.exchange(true)) return 1;
  // Passing through the lock waits for a line that is under way. If that line is this thread's own, the outputs are in
  // use further up the stack, and stay open for the rest of the process.
  if (log_section{}.nested()) return 0;
  close_outputs(*process_context());
  bsv_log_exit();
  os_thread_name_exit();
  return 0;
}

}  // namespace

log2_ctx* log2_ctx_new() { return os_new<log2_ctx>(); }

log2_ctx* log2_ctx_get(log2_ctx* ctx) { return ctx != nullptr ? ctx : process_context(); }

bool log2_is_shut_down() { return g_shut_down; }

int log2_is_busy(log2_ctx* ctx) { return log2_ctx_get(ctx)->busy; }

log2_recent_lines log2_last_lines(log2_ctx* ctx) {
  log2_recent_lines copy;
  const log_section section;
  std::memcpy(copy.text, log2_ctx_get(ctx)->recent_text, sizeof copy.text);
  copy.text[sizeof copy.text - 1] = '\0';
  return copy;
}

int log2_start() {
  if (!g_shut_down) return 0;
  // A shut-down from inside a line left the outputs open.
  log2_ctx* const ctx = process_context();
  close_outputs(*ctx);
  ctx->~log2_ctx();
  new (ctx) log2_ctx;
  g_log2_threshold = ctx->level.load();
  g_shut_down = false;
  return 0;
}

int log2_exit(log2_ctx* ctx) {
  if (log2_ctx_get(ctx) == process_context()) return shut_down();
  close_outputs(*ctx);
  os_delete(ctx);
  return 0;
}
