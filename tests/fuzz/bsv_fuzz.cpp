// Binary packets, records and schemas. The first part is a schema; the second a packet, and a record of that schema.
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "fuzz/outside.h"
#include "libbsv/packet.h"
#include "libbsv/record.h"

namespace {

using bytes = std::span<const uint8_t>;

bool lies_within(const char* text, bytes record) {
  const auto* const start = reinterpret_cast<const uint8_t*>(text);
  return start >= record.data() && start + std::strlen(text) < record.data() + record.size();
}

void read_fields(const bsv_value* schema, bytes record) {
  for (size_t i = 0; i < bsv_value_get_count(schema); ++i) {
    value2 value{};
    if (bsv_value_get_by_name(schema, record.data(), record.size(), bsv_value_get_name(schema, i)->name, &value) == 0) {
      REQUIRE(value.type != VALUE_TYPE_STRING || lies_within(value.value.text, record));
    }
  }
  bsv_klog log{};
  if (bsv_log_unpack(record.data(), record.size(), schema, &log) == 0) REQUIRE(lies_within(log.msg, record));
  if (bsv_klog_unpack(record.data(), record.size(), schema, &log) == 0) REQUIRE(lies_within(log.msg, record));
}

/// Answers the record in a packet; nothing when the packet is refused.
std::optional<bytes> receive(std::span<uint8_t> packet) {
  const int type = bsv_parse_net_type(packet.data(), packet.size());
  const bsv_value_ptr schema{type >= 0 ? bsv_type_open_value(type) : nullptr};
  bsv_session session{};
  if (!schema || bsv_net_parse_head(packet.data(), packet.size(), schema.get(), &session) != 0) return std::nullopt;

  const bytes record{session.data, session.data_len};
  REQUIRE(lies_within(session.hostname, packet) && record.data() + record.size() <= packet.data() + packet.size());
  if (const bsv_value_ptr inner{bsv_type_open_value(session.type_id)}) read_fields(inner.get(), record);
  return record;
}

void check_round_trip(bytes record) {
  uint8_t packet[BSV_PACKET_MAX];
  bsv_net_set_cipher(record.size() % 2 != 0);
  const int len = bsv_net_pack_log(packet, 0, record.data(), record.size());
  if (len < 0) return;
  const std::optional<bytes> received = receive(std::span{packet}.first(len));
  REQUIRE(received && std::equal(record.begin(), record.end(), received->begin(), received->end()));
}

}  // namespace

void fuzz(const std::string& text) {
  // A block of the exact size lets the sanitizer see a read past its end.
  const std::string part = next_part();
  std::vector<uint8_t> packet{part.begin(), part.end()};
  if (const bsv_value_ptr schema{bsv_value_init(text.c_str(), part.size() % 2 != 0)}) read_fields(schema.get(), packet);
  check_round_trip(packet);
  receive(packet);
}
