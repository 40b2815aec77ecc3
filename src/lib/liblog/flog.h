// A logger with one size-capped file of its own, apart from the log routine. Threads may share one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"

/// The date and time stand before each message.
inline constexpr uint32_t FLOG_F_TIME = 0x1;

struct flog_opt {
  int max_size;  ///< A file that reaches it keeps its newer half; 0 means no cap.
  uint32_t flags;
};

struct flog_ctx;

/// Appends to the file, which is made when it is missing. Null options mean no cap and no time.
[[nodiscard]] flog_ctx* flog_open(const char* path, const flog_opt* opt);
int flog_close(flog_ctx* ctx);
using flog_ptr = pl_owner<flog_ctx, flog_close>;

/// Both answer 0, or -1. flog_printf cuts its message at 4095 characters.
int flog_write(flog_ctx* ctx, const char* text, size_t len);
[[gnu::format(printf, 2, 3)]] int flog_printf(flog_ctx* ctx, const char* fmt, ...);

uint32_t flog_get_flags(const flog_ctx* ctx);
