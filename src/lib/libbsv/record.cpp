/*
 * Packs log lines into binary records and reads them back, with a table that gives record types
 * their schema and byte order. Both log kinds share one packing routine and the same two reading
 * steps; they differ in byte order and in two extra numbers before the level. Nothing in a record
 * marks its fields, so the order in which pack writes them has to match the schemas and the order
 * in which the unpack routines read them.
 */
#include "libbsv/record.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "libbsv/cursor.h"
#include "libpal/basic/log.h"
#include "libpal/memory/mem_pack.h"
#include "libpal/os/thread.h"
#include "libpal/os/time.h"
#include "libpal/string/view.h"

namespace {

// Together with the numbers this stays within BSV_RECORD_BUFFER_SIZE: 21 + 1449 = 1470 for a log
// record, and 24 + 1449 = 1473 for the klog kind.
constexpr size_t MAX_STRINGS_SIZE = 1449;
/// sec, usec, pid, tid and level, before the texts of a log record.
constexpr size_t LOG_NUMBERS_SIZE = sizeof(uint64_t) + 3 * sizeof(uint32_t) + sizeof(uint8_t);
/// tag, tid_name, file, line and func.
constexpr int TEXTS_BEFORE_MESSAGE = 5;
constexpr uint16_t KLOG_CPU_NUM = 1;
constexpr uint8_t KLOG_IRQL = 2;

struct record_type {
  int type;
  const char* schema;
  bool big_endian;
};

// There is no row for 4, so that type counts as unknown.
constexpr record_type RECORD_TYPES[] = {
    {BSV_TYPE_LOG_LE, BSV_LOG_SCHEMA, false},        {BSV_TYPE_LOG_BE, BSV_LOG_SCHEMA, true},
    {BSV_TYPE_KLOG_LE, BSV_KLOG_SCHEMA, false},      {BSV_TYPE_SESSION_LE, BSV_SESSION_SCHEMA, false},
    {BSV_TYPE_SESSION_BE, BSV_SESSION_SCHEMA, true},
};

const record_type* find_type(int type) {
  const record_type* const row = std::ranges::find(RECORD_TYPES, type, &record_type::type);
  if (row != std::end(RECORD_TYPES)) return row;
  PL_LOG(LOG2_ERR, "type=%d error: not found\n", type);
  return nullptr;
}

int pack(uint16_t type, uint8_t* record, int level, const char* tag, const char* file, int line, const char* func,
         const char* message) {
  os_timeval now{};
  os_time_now_us(&now);
  bsv_number_writer numbers{type == BSV_TYPE_LOG_BE ? std::endian::big : std::endian::little, record};
  numbers.put<uint64_t>(now.sec);
  numbers.put<uint32_t>(now.usec);
  numbers.put<uint32_t>(os_getpid());
  numbers.put<uint32_t>(os_gettid());
  if (type == BSV_TYPE_KLOG_LE) {
    numbers.put<uint16_t>(KLOG_CPU_NUM);
    numbers.put<uint8_t>(KLOG_IRQL);
  }
  numbers.put<uint8_t>(level);

  char thread_name[OS_THREAD_NAME_TEXT_SIZE];
  os_thread_name_get(thread_name, sizeof thread_name);
  char line_text[sizeof "-2147483648"];
  std::snprintf(line_text, sizeof line_text, "%d", line);
  // sv_of makes a null text an empty one; passed as it is, a null would end the argument list
  // early and lose the texts after it.
  const int strings_size =
      mem_cat_strs2(numbers.end(), MAX_STRINGS_SIZE, sv_of(tag).data(), thread_name, sv_of(file).data(), line_text,
                    sv_of(func).data(), sv_of(message).data(), nullptr);
  return strings_size < 0 ? -1 : static_cast<int>(numbers.end() - record) + strings_size;
}

// Is split from read_line so that bsv_klog_unpack can read its two extra numbers in between; each
// read moves the position in `fields` on.
bool read_stamp(bsv_field_reader& fields, bsv_log& out) { return fields.read(out.sec, out.usec, out.pid, out.tid); }

bool read_line(bsv_field_reader& fields, bsv_log& out) {
  return fields.read(out.level, out.tag, out.tid_name, out.file, out.line, out.func, out.msg);
}

}  // namespace

bsv_value* bsv_type_open_value(int type) {
  const record_type* const row = find_type(type);
  return row != nullptr ? bsv_value_init(row->schema, row->big_endian) : nullptr;
}

int bsv_type_get_os_endian(int type) {
  const record_type* const row = find_type(type);
  return row != nullptr && row->big_endian ? 1 : 0;
}

int bsv_log_pack(uint8_t* record, int level, const char* tag, const char* file, int line, const char* func,
                 const char* message) {
  return pack(BSV_TYPE_LOG_BE, record, level, tag, file, line, func, message);
}

int bsv_klog_pack(uint8_t* record, int level, const char* tag, const char* file, int line, const char* func,
                  const char* message) {
  return pack(BSV_TYPE_KLOG_LE, record, level, tag, file, line, func, message);
}

// With the texts app, main, a.c, 7 and f the message starts at 21 + 4 + 5 + 4 + 2 + 2 = 38. A
// max_len of 50 puts the NUL at 49 and answers 50; 39 leaves an empty message, and 38 gives -1. A
// klog record has three more bytes of numbers, so its texts would be miscounted here.
int bsv_log_cut(uint8_t* record, size_t len, size_t max_len) {
  if (len <= max_len) return static_cast<int>(len);
  const std::span<uint8_t> bytes{record, len};
  size_t message = std::min(LOG_NUMBERS_SIZE, len);
  for (int n = 0; n < TEXTS_BEFORE_MESSAGE; ++n) {
    const auto end = std::ranges::find(bytes.subspan(message), 0);
    if (end == bytes.end()) return -1;
    message = end - bytes.begin() + 1;
  }
  // Also turns away a max_len of 0, for which the index below would wrap.
  if (message >= max_len) return -1;
  record[max_len - 1] = '\0';
  return static_cast<int>(max_len);
}

int bsv_log_unpack(const void* record, size_t len, const bsv_value* schema, bsv_log* out) {
  bsv_field_reader fields{schema, record, len};
  return read_stamp(fields, *out) && read_line(fields, *out) ? 0 : -1;
}

int bsv_klog_unpack(const void* record, size_t len, const bsv_value* schema, bsv_klog* out) {
  bsv_field_reader fields{schema, record, len};
  return read_stamp(fields, *out) && fields.read(out->cpu_num, out->irql) && read_line(fields, *out) ? 0 : -1;
}
