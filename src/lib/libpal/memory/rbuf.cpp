#include "libpal/memory/rbuf.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <span>

#include "libpal/basic/assert.h"
#include "libpal/basic/byte_order.h"
#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"

// The binary log makes no records of this tag, so a queue's complaints never come back into a queue.
#undef PL_LOG_TAG
#define PL_LOG_TAG "bsv"

struct rbuf {
  size_t block_size;
  size_t header_size;
  size_t slot_count;
  os_ptr<uint8_t[]> slots;

  /// Guards what follows. Nothing is logged under it.
  std::mutex mutex;
  std::condition_variable data_event;
  std::condition_variable space_event;
  uint64_t read_seq;
  uint64_t write_seq;
  size_t used;
  rbuf_stat stat;

  size_t slot_size() const { return header_size + block_size; }
  uint8_t* slot(uint64_t seq) const { return &slots[seq % slot_count * slot_size()]; }
  bool empty() const { return read_seq == write_seq; }
  bool full() const { return write_seq - read_seq == slot_count; }
};

namespace {

constexpr int TIMED_OUT = -2;

template <typename Ready>
bool await(std::condition_variable& event, std::unique_lock<std::mutex>& lock, int timeout_ms, Ready ready) {
  if (timeout_ms == 0) return ready();
  if (timeout_ms > 0) return event.wait_for(lock, std::chrono::milliseconds{timeout_ms}, ready);
  event.wait(lock, ready);
  return true;
}

bool accepts(const rbuf* ctx, size_t size) {
  return PL_VERIFY(ctx != nullptr, "ctx!=NULL") &&
         PL_VERIFY(size > 0 && size <= ctx->block_size, "size>0 && size<=ctx->BlockSize-ctx->bs_byte");
}

/// The block stays in place until the next push.
std::span<const uint8_t> pop(rbuf& queue) {
  const uint8_t* const slot = queue.slot(queue.read_seq++);
  const size_t size = queue.header_size == sizeof(uint16_t) ? load_int<uint16_t>(std::endian::native, slot)
                                                            : load_int<uint32_t>(std::endian::native, slot);
  queue.used -= size;
  return {slot + queue.header_size, size};
}

std::span<const uint8_t> pop_for_reader(rbuf& queue) {
  const std::span<const uint8_t> block = pop(queue);
  queue.stat.read_byte += block.size();
  queue.space_event.notify_one();
  return block;
}

/// Answers where the block's bytes go. Readers see them once the lock is released.
uint8_t* push(rbuf& queue, size_t size) {
  if (queue.full()) {
    queue.stat.drop_byte += pop(queue).size();
    ++queue.stat.drop_count;
  }
  uint8_t* const slot = queue.slot(queue.write_seq++);
  if (queue.header_size == sizeof(uint16_t)) {
    store_int<uint16_t>(std::endian::native, slot, size);
  } else {
    store_int<uint32_t>(std::endian::native, slot, size);
  }
  queue.used += size;
  queue.stat.write_byte += size;
  ++queue.stat.write_count;
  queue.data_event.notify_one();
  return slot + queue.header_size;
}

}  // namespace

rbuf* rbuf_init(size_t all_size, size_t block_size) {
  if (!PL_VERIFY(all_size > 2 && all_size <= INT_MAX, "all_size>2")) return nullptr;
  if (!PL_VERIFY(block_size > 2 && block_size <= INT_MAX, "block_size>2 && block_size<=UINT16_MAX")) return nullptr;

  os_object<rbuf> ctx = os_make<rbuf>();
  if (!ctx) return nullptr;
  ctx->block_size = block_size;
  ctx->header_size = block_size <= UINT16_MAX ? sizeof(uint16_t) : sizeof(uint32_t);
  ctx->slot_count = all_size / ctx->slot_size();
  if (ctx->slot_count < 2) {
    PL_LOG(LOG2_ERR, "MaxQueueSize=%zu <2 error\n", ctx->slot_count);
    return nullptr;
  }
  ctx->slots = os_alloc_array<uint8_t>(all_size);
  return ctx->slots ? ctx.release() : nullptr;
}

int rbuf_exit(rbuf* ctx) {
  if (!PL_VERIFY(ctx != nullptr, "ctx!=NULL")) return -1;
  os_delete(ctx);
  return 0;
}

void rbuf_clear(rbuf* ctx) {
  const std::lock_guard lock{ctx->mutex};
  ctx->read_seq = ctx->write_seq = 0;
  ctx->used = 0;
  ctx->stat = {};
  ctx->space_event.notify_all();
}

void* rbuf_alloc_lock(rbuf* ctx, size_t size) {
  if (!accepts(ctx, size)) return nullptr;
  ctx->mutex.lock();
  return push(*ctx, size);
}

void rbuf_unlock(rbuf* ctx) { ctx->mutex.unlock(); }

int rbuf_write(rbuf* ctx, const void* block, size_t size) {
  if (!PL_VERIFY(block != nullptr, "block!=NULL") || !accepts(ctx, size)) return -1;
  const std::lock_guard lock{ctx->mutex};
  std::memcpy(push(*ctx, size), block, size);
  return 0;
}

int rbuf_write_wait(rbuf* ctx, const void* block, size_t size, int timeout_ms) {
  if (!PL_VERIFY(block != nullptr, "block!=NULL") || !accepts(ctx, size)) return -1;
  std::unique_lock lock{ctx->mutex};
  if (!await(ctx->space_event, lock, timeout_ms, [ctx] { return !ctx->full(); })) return TIMED_OUT;
  std::memcpy(push(*ctx, size), block, size);
  return 0;
}

int rbuf_read_imp(rbuf* ctx, void* out, size_t len, rbuf_read_mode mode, int timeout_ms) {
  if (!PL_VERIFY(ctx != nullptr, "ctx!=NULL") || !PL_VERIFY(out != nullptr, "buf!=NULL")) return -1;
  const size_t header_size = mode == RBUF_READ_SLOTS ? ctx->header_size : 0;
  const size_t largest = header_size + ctx->block_size;
  const char* const demand = mode == RBUF_READ_SLOTS ? "len>=ctx->BlockSize" : "len+ctx->bs_byte>=ctx->BlockSize";
  if (!PL_VERIFY(len >= largest, demand)) return -1;

  std::unique_lock lock{ctx->mutex};
  if (!await(ctx->data_event, lock, timeout_ms, [ctx] { return !ctx->empty(); })) return 0;
  ++ctx->stat.read_count;
  size_t copied = 0;
  do {
    const std::span<const uint8_t> block = pop_for_reader(*ctx);
    std::memcpy(static_cast<uint8_t*>(out) + copied, block.data() - header_size, header_size + block.size());
    copied += header_size + block.size();
  } while (mode != RBUF_READ_ONE && !ctx->empty() && len - copied >= largest);
  return static_cast<int>(copied);
}

int rbuf_read(rbuf* ctx, void* out, size_t len) { return rbuf_read_imp(ctx, out, len, RBUF_READ_SLOTS, 0); }

int rbuf_read_one(rbuf* ctx, void* out, size_t len) { return rbuf_read_imp(ctx, out, len, RBUF_READ_ONE, 0); }

int rbuf_read_one_wait(rbuf* ctx, void* out, size_t len, int timeout_ms) {
  return rbuf_read_imp(ctx, out, len, RBUF_READ_ONE, timeout_ms);
}

int rbuf_read_batch(rbuf* ctx, void* out, size_t len) { return rbuf_read_imp(ctx, out, len, RBUF_READ_BATCH, 0); }

int rbuf_read_batch_wait(rbuf* ctx, void* out, size_t len, int timeout_ms) {
  return rbuf_read_imp(ctx, out, len, RBUF_READ_BATCH, timeout_ms);
}

int rbuf_read_cb(rbuf* ctx, rbuf_block_fn take) {
  if (!PL_VERIFY(ctx != nullptr, "ctx!=NULL") || !PL_VERIFY(take != nullptr, "buf!=NULL")) return -1;
  const std::lock_guard lock{ctx->mutex};
  ++ctx->stat.read_count;
  while (!ctx->empty()) {
    const std::span<const uint8_t> block = pop_for_reader(*ctx);
    take(block.data(), block.size());
  }
  return 0;
}

const uint8_t* rbuf_batch_next(rbuf_batch* batch, size_t* size) {
  const size_t start = batch->offset + sizeof(uint16_t);
  if (start > batch->len) return nullptr;
  *size = load_int<uint16_t>(std::endian::native, batch->data + batch->offset);
  if (*size > batch->len - start) return nullptr;
  batch->offset = start + *size;
  return batch->data + start;
}

size_t rbuf_get_used(rbuf* ctx) {
  const std::lock_guard lock{ctx->mutex};
  return ctx->used;
}

bool rbuf_is_full(rbuf* ctx) {
  const std::lock_guard lock{ctx->mutex};
  return ctx->full();
}

bool rbuf_is_empty(rbuf* ctx) {
  const std::lock_guard lock{ctx->mutex};
  return ctx->empty();
}

bool rbuf_has_drop(rbuf* ctx) { return rbuf_get_drop_count(ctx) != 0; }

uint64_t rbuf_get_drop_count(rbuf* ctx) {
  if (!PL_VERIFY(ctx != nullptr, "ctx!=NULL")) return 0;
  const std::lock_guard lock{ctx->mutex};
  return ctx->stat.drop_count;
}

void rbuf_get_stat(rbuf* ctx, rbuf_stat* out) {
  const std::lock_guard lock{ctx->mutex};
  *out = ctx->stat;
}
