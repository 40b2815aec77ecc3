// Two caches in front of a positional write or read routine, which turn many small transfers into few large ones.
// Neither has a lock: a cache belongs to one file handle. Its buffer is touched only as far as it is used.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"

struct cache_pwrite_param {
  uint32_t capacity;
  void* user;
  /// Answers the bytes written, which may be fewer than offered, or a negative value.
  ssize_t (*write)(void* user, const void* data, size_t size, uint64_t offset);
};

struct cache_pwrite_ctx;

[[nodiscard]] cache_pwrite_ctx* cache_pwrite_open(const cache_pwrite_param* param);
/// Flushes, and frees the cache whether or not that worked. Answers 0, or -1 when bytes were lost.
int cache_pwrite_close(cache_pwrite_ctx* ctx);
using cache_pwrite_ptr = pl_owner<cache_pwrite_ctx, cache_pwrite_close>;

/// Answers `size`, or the routine's own answer for a write that is too large to keep. Answers -1, and keeps none of
/// the new bytes, when the pending run is in the way and cannot be written.
ssize_t cache_pwrite(cache_pwrite_ctx* ctx, const void* data, size_t size, uint64_t offset);
/// Writes out the pending run. Answers the bytes written, or -1 with just the unwritten bytes still pending.
[[nodiscard]] ssize_t cache_pwrite_fflush(cache_pwrite_ctx* ctx);
size_t cache_pwrite_pending(const cache_pwrite_ctx* ctx);

inline constexpr uint32_t CACHE_PREAD_DEFAULT_CAPACITY = 0x200000;

struct cache_pread_param {
  uint32_t capacity;   ///< 0 takes the default.
  uint64_t file_size;  ///< Nothing is read beyond it. 0 means unknown, and leaves the end to the routine.
  void* user;
  /// Answers the bytes read, fewer than asked only at the end, or a negative value.
  ssize_t (*read)(void* user, void* data, size_t size, uint64_t offset);
};

struct cache_pread_ctx;

[[nodiscard]] cache_pread_ctx* cache_pread_open(const cache_pread_param* param);
int cache_pread_close(cache_pread_ctx* ctx);
using cache_pread_ptr = pl_owner<cache_pread_ctx, cache_pread_close>;

/// Answers the bytes read, fewer only at the end of the file, or -1. Reading from the start fetches whole windows. A
/// read that does not continue the last one fetches just itself, and the windows grow again as reads continue it.
ssize_t cache_pread(cache_pread_ctx* ctx, void* data, size_t size, uint64_t offset);
/// Drops the window. The cache cannot tell when the file changes, so its user must call this then. Answers 0.
int cache_pread_reset(cache_pread_ctx* ctx);
/// Whether it holds bytes that it has not handed out yet.
bool cache_pread_has_window(const cache_pread_ctx* ctx);
