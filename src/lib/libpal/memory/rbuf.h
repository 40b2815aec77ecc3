// A fixed queue of blocks in one allocation. A full queue drops its oldest block, so a writer never has to wait.
//
// Any number of threads may write and read. Time-outs are in milliseconds: 0 does not wait, -1 waits for ever.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"

struct rbuf;

struct rbuf_stat {
  uint64_t write_byte;
  uint64_t read_byte;
  uint64_t drop_byte;
  uint64_t write_count;
  uint64_t read_count;  ///< Calls, not blocks.
  uint64_t drop_count;
};

/// Divides `all_size` bytes into at least two slots. A slot holds one block of up to `block_size` bytes behind its
/// length, which is in the host's byte order and takes 2 bytes, or 4 when `block_size` is above 65535.
[[nodiscard]] rbuf* rbuf_init(size_t all_size, size_t block_size);
int rbuf_exit(rbuf* ctx);
using rbuf_ptr = pl_owner<rbuf, rbuf_exit>;

/// Drops the blocks and zeroes the statistics.
void rbuf_clear(rbuf* ctx);

/// Answers room for a block, with the queue locked until rbuf_unlock; or null, with no lock held.
[[nodiscard]] void* rbuf_alloc_lock(rbuf* ctx, size_t size);
void rbuf_unlock(rbuf* ctx);

/// Answers 0, or -1.
int rbuf_write(rbuf* ctx, const void* block, size_t size);
/// Waits for a free slot and so drops nothing. Answers -2 when the time-out passes.
int rbuf_write_wait(rbuf* ctx, const void* block, size_t size, int timeout_ms);

/// The reading in mode 2 is rbuf_read_cb, which takes a function in place of a buffer.
enum rbuf_read_mode {
  RBUF_READ_SLOTS = 0,  ///< As many blocks as are sure to fit, each behind its length.
  RBUF_READ_ONE = 1,    ///< One block.
  RBUF_READ_BATCH = 3,  ///< As many blocks as are sure to fit, without their lengths.
};

/// Answers the bytes copied, 0 when nothing came in time, or -1. `out` must have room for the largest block, and in
/// RBUF_READ_SLOTS also for its length.
int rbuf_read_imp(rbuf* ctx, void* out, size_t len, rbuf_read_mode mode, int timeout_ms);
int rbuf_read(rbuf* ctx, void* out, size_t len);
int rbuf_read_one(rbuf* ctx, void* out, size_t len);
int rbuf_read_one_wait(rbuf* ctx, void* out, size_t len, int timeout_ms);
int rbuf_read_batch(rbuf* ctx, void* out, size_t len);
int rbuf_read_batch_wait(rbuf* ctx, void* out, size_t len, int timeout_ms);

/// Is called with the queue locked.
using rbuf_block_fn = void (*)(const void* block, size_t size);
/// Empties the queue into `take`. Answers 0, or -1.
int rbuf_read_cb(rbuf* ctx, rbuf_block_fn take);

/// A walk over what rbuf_read gave, for a queue with 2-byte lengths.
struct rbuf_batch {
  const uint8_t* data;
  size_t len;
  size_t offset;
};

/// The next block; null at the end, or where a length leads beyond it.
const uint8_t* rbuf_batch_next(rbuf_batch* batch, size_t* size);

/// The bytes of all queued blocks.
size_t rbuf_get_used(rbuf* ctx);
/// Whether the next write would drop a block.
bool rbuf_is_full(rbuf* ctx);
bool rbuf_is_empty(rbuf* ctx);
bool rbuf_has_drop(rbuf* ctx);
uint64_t rbuf_get_drop_count(rbuf* ctx);
void rbuf_get_stat(rbuf* ctx, rbuf_stat* out);
