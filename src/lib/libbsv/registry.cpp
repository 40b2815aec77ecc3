/*
 * Keeps the record types and the open readers, and hands log records to the readers that want
 * them. A reader is opened by type name, built outside the lock and then linked into one list. The
 * log hook asks bsv_log_has_readers whether there is anyone to pack for, and bsv_log_dispatch
 * writes the record into the queue of each enabled log reader whose filter lets it pass. The type
 * table and the list share one mutex, which the log path takes too. Readers leave through
 * bsv_reader_close, or all together through bsv_log_exit.
 */
#include "libbsv/registry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <mutex>
#include <string_view>

#include "libbsv/packet.h"
#include "libbsv/record.h"
#include "libpal/basic/log.h"
#include "libpal/basic/verr.h"
#include "libpal/memory/alloc.h"
#include "libpal/qexpr/qexpr.h"
#include "libpal/string/url_query.h"
#include "libpal/string/view.h"

struct bsv_reader {
  const bsv_record_type* type;
  rbuf_ptr queue;
  bsv_value_ptr schema;
  // Is atomic because enabling and disabling happen without the registry's mutex. A disabled
  // reader keeps its slot and what it has queued.
  std::atomic<bool> enabled{true};
  qexpr_ptr filter;  ///< Is installed under the registry's mutex.
  bsv_reader* next;  ///< Guarded by the registry's mutex.
};

namespace {

constexpr size_t MAX_TYPES = 8;
constexpr uint64_t DEFAULT_QUEUE_SIZE = 0x100000;

// The longest record from bsv_log_pack takes 1470 bytes, within the 1472 given here.
constexpr bsv_record_type LOG_TYPE{
    .name = "log",
    .schema = BSV_LOG_SCHEMA,
    .type_id = BSV_TYPE_LOG_BE,
    .big_endian = true,
    .max_record_size = BSV_PACKET_MAX,
    .reader_slots = 8,
};

/// Is taken inside the log's lock, so a thread that holds it must not start a log line. A reader's filter and queue are
/// locked inside it.
constinit std::mutex g_mutex;
constinit std::array<const bsv_record_type*, MAX_TYPES> g_types{};
/// The readers of all types, which the registry owns.
constinit bsv_reader* g_readers = nullptr;

// Types are compared by address and the pointer itself is kept, so a type has to outlive its
// registration. Adding one twice changes nothing; a full table gives -1.
int add_type(const bsv_record_type* type) {
  if (std::ranges::find(g_types, type) != g_types.end()) return 0;
  const auto free_slot = std::ranges::find(g_types, nullptr);
  if (free_slot == g_types.end()) return -1;
  *free_slot = type;
  return 0;
}

const bsv_record_type* find_type(std::string_view name) {
  const std::lock_guard lock{g_mutex};
  const auto slot = std::ranges::find_if(g_types, [name](auto* type) { return type != nullptr && name == type->name; });
  return slot != g_types.end() ? *slot : nullptr;
}

size_t count_readers(const bsv_record_type* type) {
  size_t count = 0;
  for (const bsv_reader* reader = g_readers; reader != nullptr; reader = reader->next) count += reader->type == type;
  return count;
}

/// The link that leads to `reader`; when it is not in the list, the null one at the end.
bsv_reader*& link_to(const bsv_reader* reader) {
  bsv_reader** link = &g_readers;
  while (*link != nullptr && *link != reader) link = &(*link)->next;
  return *link;
}

os_object<bsv_reader> make_reader(const bsv_record_type* type, uint64_t queue_size) {
  os_object<bsv_reader> reader = os_make<bsv_reader>();
  if (!reader) return nullptr;
  reader->type = type;
  // Where size_t has 32 bits, a request for 5 GiB becomes the largest size; a bare conversion
  // would wrap it to 1 GiB.
  reader->queue.reset(rbuf_init(std::min<uint64_t>(queue_size, SIZE_MAX), type->max_record_size));
  reader->schema.reset(bsv_value_init(type->schema, type->big_endian));
  if (!reader->queue || !reader->schema) return nullptr;
  return reader;
}

bool attach(bsv_reader* reader) {
  const std::lock_guard lock{g_mutex};
  // Count and insertion happen under one lock, so two threads cannot both take the last slot: with
  // eight log readers open, the ninth is turned away.
  if (count_readers(reader->type) >= reader->type->reader_slots) return false;
  link_to(nullptr) = reader;
  return true;
}

bsv_reader* refuse(char* errbuf, std::string_view reason) {
  if (errbuf != nullptr) sv_store_cut(errbuf, VERR_TEXT_SIZE, reason);
  return nullptr;
}

struct filtered_record {
  const bsv_value* schema;
  const void* bytes;
  size_t len;
};

int read_field(const char* name, value2* out, void* user) {
  const auto* const record = static_cast<const filtered_record*>(user);
  return bsv_value_get_by_name(record->schema, record->bytes, record->len, name, out);
}

}  // namespace

int bsv_reg_type(const bsv_record_type* type) {
  const std::lock_guard lock{g_mutex};
  return add_type(type);
}

int bsv_reg_log() {
  // Logs before bsv_reg_type takes g_mutex, as the rule at that mutex demands.
  PL_LOG(LOG2_VERB, "==>");
  return bsv_reg_type(&LOG_TYPE);
}

int bsv_reg_log_wrap() {
  bsv_reg_log();
  return LOG_TYPE.type_id;
}

void bsv_log_exit() {
  const std::lock_guard lock{g_mutex};
  while (g_readers != nullptr) os_delete(std::exchange(g_readers, g_readers->next));
  g_types = {};
}

bsv_reader* bsv_reader_open(const char* url, char* errbuf) {
  bsv_reg_log();
  const sv_halves parts = sv_cut(sv_of(url), '?');
  const bsv_record_type* const type = find_type(parts.before);
  if (type == nullptr) return refuse(errbuf, "name does not exist");

  // A URL without a query, or a size of 0, gives the default of 1 MiB.
  const uint64_t size = parts.found ? url_get_query_size(url, "bsv_rbuf_size", DEFAULT_QUEUE_SIZE) : 0;
  os_object<bsv_reader> reader = make_reader(type, size != 0 ? size : DEFAULT_QUEUE_SIZE);
  if (!reader) return refuse(errbuf, "memory allocation failed");
  return attach(reader.get()) ? reader.release() : refuse(errbuf, "too many readers");
}

int bsv_reader_close(bsv_reader* reader) {
  const std::lock_guard lock{g_mutex};
  // Only addresses are compared, so a handle that bsv_log_exit has freed gets -1 and is not read.
  // `link` is the pointer in the list itself, so the exchange below unlinks the reader before it
  // is deleted.
  bsv_reader*& link = link_to(reader);
  if (link == nullptr) return -1;
  os_delete(std::exchange(link, link->next));
  return 0;
}

int bsv_reader_exists(const bsv_reader* reader) {
  const std::lock_guard lock{g_mutex};
  return link_to(reader) != nullptr ? 0 : -1;
}

void bsv_reader_enable(bsv_reader* reader) { reader->enabled = true; }

void bsv_reader_disable(bsv_reader* reader) { reader->enabled = false; }

int bsv_reader_set_filter(bsv_reader* reader, const char* rules, char* errbuf) {
  if (reader->filter) return qexpr_load_rules(reader->filter.get(), rules, errbuf);

  // A filter without rules drops everything, so the first one is installed only when it has loaded.
  qexpr_ptr filter{qexpr_create(nullptr)};
  if (!filter || qexpr_load_rules(filter.get(), rules, errbuf) < 0) return -1;
  // bsv_log_dispatch reads the pointer under this mutex, so it finds either no filter or a loaded
  // one.
  const std::lock_guard lock{g_mutex};
  reader->filter = std::move(filter);
  return 0;
}

void bsv_reader_info(const bsv_reader* reader, bsv_type_info* out) {
  const bsv_record_type& type = *reader->type;
  *out = {.type_id = type.type_id, .big_endian = type.big_endian, .max_record_size = type.max_record_size};
  sv_store_cut(out->schema, sizeof out->schema, type.schema);
}

rbuf* bsv_reader_queue(const bsv_reader* reader) { return reader->queue.get(); }

void bsv_reader_get_stat(const bsv_reader* reader, rbuf_stat* out) { rbuf_get_stat(reader->queue.get(), out); }

// The text is allocated here, and the caller owns it.
char* bsv_log_stat_text(const bsv_reader* reader) {
  rbuf_stat stat{};
  bsv_reader_get_stat(reader, &stat);
  char* text = nullptr;
  os_asprintf(&text,
              "write_byte=%" PRIu64 "\nread_byte=%" PRIu64 "\ndrop_byte=%" PRIu64 "\nwrite_count=%" PRIu64
              "\nread_count=%" PRIu64 "\ndrop_count=%" PRIu64 "\n",
              stat.write_byte, stat.read_byte, stat.drop_byte, stat.write_count, stat.read_count, stat.drop_count);
  return text;
}

// True means that the record is to be dropped. The filter asks for fields by name through
// read_field, which decodes them from `subject` while this call lasts.
bool bsv_log_filter_check(qexpr* filter, const bsv_value* schema, const void* record, size_t len) {
  filtered_record subject{schema, record, len};
  return qexpr_filter_drop(filter, read_field, &subject);
}

bool bsv_log_has_readers() {
  const std::lock_guard lock{g_mutex};
  add_type(&LOG_TYPE);
  // Disabled readers count too, so a line is still packed for them and then skipped in
  // bsv_log_dispatch.
  return count_readers(&LOG_TYPE) > 0;
}

int bsv_log_dispatch(const void* record, size_t len) {
  const std::lock_guard lock{g_mutex};
  int result = 0;
  for (const bsv_reader* reader = g_readers; reader != nullptr; reader = reader->next) {
    if (reader->type != &LOG_TYPE || !reader->enabled) continue;
    if (reader->filter && bsv_log_filter_check(reader->filter.get(), reader->schema.get(), record, len)) continue;
    // A failed write does not end the round: if the second of three readers fails, the third still
    // gets the record, and the answer is -1.
    if (rbuf_write(reader->queue.get(), record, len) < 0) result = -1;
  }
  return result;
}
