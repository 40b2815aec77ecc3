/*
 * Turns what a log reader has queued into single records or printable lines. bsv_open_log opens a
 * registry reader on the log type and builds a schema from its type info; bsv_read_raw_log drains
 * the queue in batches and deals out one record per call, and bsv_read_log unpacks that record and
 * formats it. Both share the handle's batch, so a record taken by one is not seen by the other.
 */
#include "libbsv/log_reader.h"

#include <cinttypes>

#include "libbsv/record.h"
#include "libbsv/registry.h"
#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/basic/verr.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"

namespace {

constexpr size_t BATCH_SIZE = 4096;

}  // namespace

struct bsv_log_reader {
  bsv_reader_ptr reader;
  bsv_value_ptr schema;
  uint8_t batch_bytes[BATCH_SIZE];
  rbuf_batch batch;
};

bsv_log_reader* bsv_open_log() {
  os_object<bsv_log_reader> h = os_make<bsv_log_reader>();
  if (!h) return nullptr;

  char error[VERR_TEXT_SIZE];
  h->reader.reset(bsv_reader_open("log", error));
  if (!h->reader) {
    PL_LOG(LOG2_ERR, "bsv_open(log), error: %s\n", error);
    return nullptr;
  }
  bsv_type_info info{};
  bsv_reader_info(h->reader.get(), &info);
  h->schema.reset(bsv_value_init(info.schema, info.big_endian != 0));
  if (!h->schema) {
    PL_LOG(LOG2_ERR, "bsv_value_init(log) [%s], failed\n", info.schema);
    return nullptr;
  }
  return h.release();
}

void bsv_log_close(bsv_log_reader* h) { os_delete(h); }

int bsv_read_raw_log(bsv_log_reader* h, const uint8_t** record) {
  if (!PL_VERIFY(h != nullptr, "h != NULL")) return -1;
  // Refills only once the batch is used up, because a refill overwrites the bytes that earlier
  // record pointers lead to. An empty queue gives 0 and leaves the spent batch, so the next call
  // tries again.
  if (h->batch.offset >= h->batch.len) {
    const int got = rbuf_read(bsv_reader_queue(h->reader.get()), h->batch_bytes, sizeof h->batch_bytes);
    if (got <= 0) return got;
    h->batch = {.data = h->batch_bytes, .len = static_cast<size_t>(got), .offset = 0};
  }
  size_t len = 0;
  *record = rbuf_batch_next(&h->batch, &len);
  return PL_VERIFY(*record != nullptr && len != 0, "vlen != 0") ? static_cast<int>(len) : -1;
}

int bsv_read_log(bsv_log_reader* h, char* buf, size_t size, int* log_level) {
  if (!PL_VERIFY(h != nullptr, "h != NULL") || !PL_VERIFY(log_level != nullptr, "log_level != NULL")) return -1;
  const uint8_t* record = nullptr;
  const int len = bsv_read_raw_log(h, &record);
  if (len <= 0) return len;
  bsv_log log{};
  if (bsv_log_unpack(record, len, h->schema.get(), &log) < 0) return -1;

  *log_level = log.level;
  // Microseconds become nanoseconds: 250000 gives 250000000, and even 999999 still fits 32 bits.
  const os_timespec time{.sec = static_cast<int64_t>(log.sec), .nsec = log.usec * 1000};
  return str_sprintf_s2(buf, size, "%s %-5s %" PRIu32 " --- [%s] %s %s(): %s", os_time_str(&time, OS_TIME_FULL_MS),
                        log_int_2_word(log.level), log.pid, log.tid_name, log.tag, log.func, log.msg);
}
