// The record types that can be read in this process, and their readers: queues that are given a copy of every record.
//
// Any thread may call these routines. A reader's calls must not overlap its closing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libbsv/schema.h"
#include "libpal/basic/owner.h"
#include "libpal/memory/rbuf.h"

struct qexpr;

struct bsv_record_type {
  const char* name;
  const char* schema;
  uint16_t type_id;
  bool big_endian;
  uint32_t max_record_size;
  uint32_t reader_slots;
};

/// Keeps the address of `type`. Answers 0, also for one that is registered already, or -1 when eight others are.
int bsv_reg_type(const bsv_record_type* type);
/// Registers the type "log".
int bsv_reg_log();
/// The same, answering its type id.
int bsv_reg_log_wrap();

/// The binary log needs no preparation.
inline int bsv_log_init() { return 0; }
/// Frees every reader and forgets every type.
void bsv_log_exit();

struct bsv_reader;

/// `url` is the name of a type, as in "log?bsv_rbuf_size=64k"; the queue has 1 MiB unless it says otherwise. The reader
/// starts enabled. A failure answers null, with the reason in the VERR_TEXT_SIZE bytes of `errbuf`.
[[nodiscard]] bsv_reader* bsv_reader_open(const char* url, char* errbuf);
/// Answers -1 for a reader that bsv_log_exit has freed already.
int bsv_reader_close(bsv_reader* reader);
using bsv_reader_ptr = pl_owner<bsv_reader, bsv_reader_close>;
/// Answers 0 when the reader is open, else -1.
int bsv_reader_exists(const bsv_reader* reader);

void bsv_reader_enable(bsv_reader* reader);
void bsv_reader_disable(bsv_reader* reader);

/// The variables of the rules are the fields of the record. Answers as qexpr_load_rules; a failure changes nothing.
/// One thread at a time sets the filter of a reader.
int bsv_reader_set_filter(bsv_reader* reader, const char* rules, char* errbuf);

struct bsv_type_info {
  uint16_t type_id;
  uint16_t big_endian;
  uint32_t max_record_size;
  char schema[512];
};

void bsv_reader_info(const bsv_reader* reader, bsv_type_info* out);
/// The queue from which the records are read. It belongs to the reader.
rbuf* bsv_reader_queue(const bsv_reader* reader);
void bsv_reader_get_stat(const bsv_reader* reader, rbuf_stat* out);
/// The same as lines of key=value. The caller frees the text with os_free.
[[nodiscard]] char* bsv_log_stat_text(const bsv_reader* reader);

/// Answers true when the filter drops the record.
bool bsv_log_filter_check(qexpr* filter, const bsv_value* schema, const void* record, size_t len);

/// Whether a log record would find a reader. Registers the log type, if need be.
bool bsv_log_has_readers();
/// Gives a log record to every reader that wants it. Answers 0, or -1 when a queue refuses it.
int bsv_log_dispatch(const void* record, size_t len);
