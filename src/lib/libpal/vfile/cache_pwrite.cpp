// The write-behind cache.
#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/memory/alloc.h"
#include "libpal/vfile/cache.h"

struct cache_pwrite_ctx {
  cache_pwrite_param param;
  os_ptr<uint8_t[]> buf;
  size_t pending = 0;
  uint64_t pending_offset = 0;

  bool can_append(size_t size, uint64_t offset) const {
    return offset == pending_offset + pending && size <= param.capacity - pending;
  }

  void forget_head(size_t size) {
    pending -= size;
    pending_offset += size;
    std::memmove(buf.get(), buf.get() + size, pending);
  }
};

cache_pwrite_ctx* cache_pwrite_open(const cache_pwrite_param* param) {
  os_ptr<uint8_t[]> buf = os_alloc_array<uint8_t>(param->capacity);
  return buf ? os_new<cache_pwrite_ctx>(cache_pwrite_ctx{*param, std::move(buf)}) : nullptr;
}

int cache_pwrite_close(cache_pwrite_ctx* ctx) {
  if (!PL_VERIFY(ctx != nullptr, "ctx != NULL")) return -1;
  const os_object<cache_pwrite_ctx> owned{ctx};
  return cache_pwrite_fflush(ctx) < 0 ? -1 : 0;
}

ssize_t cache_pwrite(cache_pwrite_ctx* ctx, const void* data, size_t size, uint64_t offset) {
  if (!PL_VERIFY(ctx != nullptr, "ctx != NULL")) return -1;

  const bool too_large = size >= ctx->param.capacity;
  if ((too_large || !ctx->can_append(size, offset)) && cache_pwrite_fflush(ctx) < 0) return -1;
  if (too_large) return ctx->param.write(ctx->param.user, data, size, offset);

  if (ctx->pending == 0) ctx->pending_offset = offset;
  if (size > 0) std::memcpy(ctx->buf.get() + ctx->pending, data, size);
  ctx->pending += size;
  return static_cast<ssize_t>(size);
}

ssize_t cache_pwrite_fflush(cache_pwrite_ctx* ctx) {
  if (!PL_VERIFY(ctx != nullptr, "ctx != NULL")) return -1;

  size_t done = 0;
  while (done < ctx->pending) {
    const ssize_t written =
        ctx->param.write(ctx->param.user, ctx->buf.get() + done, ctx->pending - done, ctx->pending_offset + done);
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }

  // What is stored must never be offered again: a file that appends would hold it twice.
  ctx->forget_head(done);
  return ctx->pending == 0 ? static_cast<ssize_t>(done) : -1;
}

size_t cache_pwrite_pending(const cache_pwrite_ctx* ctx) { return ctx->pending; }
