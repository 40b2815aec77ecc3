// The read-ahead cache.
#include <algorithm>
#include <cstring>

#include "libpal/memory/alloc.h"
#include "libpal/vfile/cache.h"

namespace {

/// How much further each refill reaches than the one before, after a jump.
constexpr size_t REACH_GROWTH = 4;

}  // namespace

struct cache_pread_ctx {
  cache_pread_param param;
  os_ptr<uint8_t[]> buf;
  size_t reach = param.capacity;  ///< The length of the next refill, unless the request is longer.
  size_t consumed = 0;
  size_t valid = 0;
  uint64_t next_offset = 0;  ///< Where the last read ended, and so where the rest of the window starts.

  /// Hands out what the window has.
  size_t take(uint8_t* out, size_t size) {
    const size_t count = std::min(size, valid - consumed);
    if (count > 0) std::memcpy(out, buf.get() + consumed, count);
    consumed += count;
    next_offset += count;
    return count;
  }

  /// The window is used up.
  bool refill(size_t wanted) {
    size_t length = std::max(reach, wanted);
    if (param.file_size != 0) {
      length = std::min<uint64_t>(length, param.file_size - std::min(param.file_size, next_offset));
    }
    const ssize_t got = length > 0 ? param.read(param.user, buf.get(), length, next_offset) : 0;
    if (got < 0) return false;

    consumed = 0;
    valid = static_cast<size_t>(got);
    reach = std::min<uint64_t>(param.capacity, uint64_t{std::max(reach, wanted)} * REACH_GROWTH);
    return true;
  }
};

cache_pread_ctx* cache_pread_open(const cache_pread_param* param) {
  cache_pread_param settled = *param;
  if (settled.capacity == 0) settled.capacity = CACHE_PREAD_DEFAULT_CAPACITY;

  os_ptr<uint8_t[]> buf = os_alloc_array<uint8_t>(settled.capacity);
  return buf ? os_new<cache_pread_ctx>(cache_pread_ctx{settled, std::move(buf)}) : nullptr;
}

int cache_pread_close(cache_pread_ctx* ctx) {
  os_delete(ctx);
  return 0;
}

ssize_t cache_pread(cache_pread_ctx* ctx, void* data, size_t size, uint64_t offset) {
  if (size >= ctx->param.capacity) {
    cache_pread_reset(ctx);
    return ctx->param.read(ctx->param.user, data, size, offset);
  }
  if (offset != ctx->next_offset) {
    cache_pread_reset(ctx);
    ctx->next_offset = offset;
  }

  auto* const out = static_cast<uint8_t*>(data);
  const size_t served = ctx->take(out, size);
  if (served == size) return static_cast<ssize_t>(size);

  if (!ctx->refill(size - served)) {
    // The damage may lie beyond the request, so a second try asks for no more than that.
    cache_pread_reset(ctx);
    return -1;
  }
  return static_cast<ssize_t>(served + ctx->take(out + served, size - served));
}

int cache_pread_reset(cache_pread_ctx* ctx) {
  ctx->consumed = 0;
  ctx->valid = 0;
  ctx->reach = 0;
  return 0;
}

bool cache_pread_has_window(const cache_pread_ctx* ctx) { return ctx->consumed < ctx->valid; }
