/*
 * Builds and checks the packets that carry records. For sending, bsv_net_pack_log lets
 * bsv_net_head_init write magic, flags and type, appends the session numbers, host name and
 * record, and ends with bsv_net_head_finish, which adds length, checksum and cipher. On receipt
 * bsv_parse_net_type undoes this in place, and bsv_net_parse_head then splits the body. Byte
 * order, trailer and cipher follow from the packet's own flags byte, so that has to be written
 * before anything that depends on it.
 */
#include "libbsv/packet.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "libbsv/cursor.h"
#include "libbsv/ids.h"
#include "libbsv/record.h"
#include "libpal/basic/byte_order.h"
#include "libpal/basic/log.h"
#include "libpal/hash/crc.h"
#include "libpal/memory/mem_pack.h"
#include "libpal/tframe/app_info.h"
#include "libpal/utils/rc4.h"

namespace {

constexpr uint8_t MAGIC[] = {'b', 's', 'v'};
constexpr size_t FLAGS_OFFSET = 3;
constexpr size_t LENGTH_OFFSET = 4;
constexpr size_t TYPE_OFFSET = 6;
constexpr size_t MIN_PACKET_SIZE = 16;
constexpr int VERSION_SHIFT = 4;
constexpr size_t CRC_SIZE = 1;
/// Where the host name starts: sid, bid, stime, ver_id, app_id, os_id, arch_id and type_id come first.
constexpr size_t SESSION_HOSTNAME_OFFSET =
    BSV_PACKET_HEAD_SIZE + 3 * sizeof(uint64_t) + sizeof(uint32_t) + 2 * sizeof(uint16_t) + 2 * sizeof(uint8_t);

constexpr uint8_t CIPHER_KEY[] = {0x5f, 0x3a, 0x91, 0xc7, 0xe2, 0x08, 0x4d, 0xb6,
                                  0xa1, 0xc3, 0x9e, 0x0f, 0x7b, 0x2d, 0x6e, 0x48};

// Is read once per packet, in bsv_net_head_init, so a switch while a packet is being built takes
// effect from the next one.
constinit std::atomic<bool> g_cipher_on{false};

bool has_flag(const uint8_t* packet, uint8_t flag) { return (packet[FLAGS_OFFSET] & flag) != 0; }

std::endian order_of(const uint8_t* packet) {
  return has_flag(packet, BSV_NET_F_BIG_ENDIAN) ? std::endian::big : std::endian::little;
}

size_t trailer_size(const uint8_t* packet) { return has_flag(packet, BSV_NET_F_CRC) ? CRC_SIZE : 0; }

// Leaves out the magic but covers flags, length and type, so the length has to be in place before
// this runs.
uint8_t checksum(const uint8_t* packet, size_t end) {
  return static_cast<uint8_t>(hash_crc8(packet + FLAGS_OFFSET, end - FLAGS_OFFSET, 0));
}

// 0 means not looked up yet. Threads that race here look up the same name, so atomic access is
// enough without a lock; an unknown name stays 0 and is looked up again for the next packet.
uint16_t own_app_id() {
  const std::atomic_ref<uint16_t> id{g_app.app_id};
  if (id == 0) id = bsv_app_id(g_app.app_name);
  return id;
}

}  // namespace

void bsv_net_set_cipher(bool on) { g_cipher_on = on; }

void bsv_net_cipher(uint8_t* packet, size_t len) {
  if (len <= LENGTH_OFFSET) return;
  // The key stream starts afresh on each call, so a second pass over the same range restores the
  // bytes. The flags byte stays readable, since a receiver needs it to know whether to decipher.
  pl_rc4_ctx cipher;
  pl_rc4_setup(&cipher, CIPHER_KEY, sizeof CIPHER_KEY);
  pl_rc4_crypt(&cipher, packet + LENGTH_OFFSET, packet + LENGTH_OFFSET, len - LENGTH_OFFSET);
}

void bsv_net_head_init(uint8_t* packet, uint16_t type) {
  std::ranges::copy(MAGIC, packet);
  packet[FLAGS_OFFSET] = BSV_NET_F_BIG_ENDIAN | BSV_NET_F_CRC | (g_cipher_on ? BSV_NET_F_CIPHER : 0);
  store_be<uint16_t>(packet + TYPE_OFFSET, type + 1);
}

int bsv_net_head_finish(uint8_t* packet, size_t end) {
  // With a trailer of 1 byte the body may end at 1471 at most, for a packet of 1472.
  if (end < BSV_PACKET_HEAD_SIZE || end > BSV_PACKET_MAX - trailer_size(packet)) return -1;
  const size_t len = end + trailer_size(packet);
  store_int<uint16_t>(order_of(packet), packet + LENGTH_OFFSET, len);
  // The checksum goes in before the cipher, which covers it too; bsv_parse_net_type therefore
  // deciphers first and checks afterwards.
  if (has_flag(packet, BSV_NET_F_CRC)) packet[end] = checksum(packet, end);
  if (has_flag(packet, BSV_NET_F_CIPHER)) bsv_net_cipher(packet, len);
  return static_cast<int>(len);
}

int bsv_net_pack_log(uint8_t* packet, uint16_t type, const void* record, size_t record_len) {
  bsv_net_head_init(packet, BSV_TYPE_SESSION_LE);
  bsv_number_writer numbers{order_of(packet), packet + BSV_PACKET_HEAD_SIZE};
  numbers.put<uint64_t>(g_app.host_mac);
  numbers.put<uint64_t>(g_app.boot_time);
  numbers.put<uint64_t>(g_app.start_time);
  numbers.put<uint32_t>(g_app.app_ver_num);
  numbers.put<uint16_t>(own_app_id());
  numbers.put<uint8_t>(g_app.os_id);
  numbers.put<uint8_t>(g_app.arch_id);
  numbers.put<uint16_t>(type != 0 ? type : BSV_TYPE_LOG_BE);

  // What had to be cut fills the packet, and then leaves no room for the trailer.
  const size_t used = numbers.end() - packet;
  const mem_piece pieces[] = {{g_app.domain_name, std::strlen(g_app.domain_name) + 1}, {record, record_len}};
  const int added = mem_cat_vec2(numbers.end(), BSV_PACKET_MAX - used, pieces, std::size(pieces));
  return added < 0 ? -1 : bsv_net_head_finish(packet, used + added);
}

size_t bsv_net_record_room() {
  // Every packet that this process makes has the trailer.
  const size_t used = SESSION_HOSTNAME_OFFSET + std::strlen(g_app.domain_name) + 1 + CRC_SIZE;
  return used < BSV_PACKET_MAX ? BSV_PACKET_MAX - used : 0;
}

int bsv_parse_net_type(uint8_t* packet, size_t len) {
  if (len < MIN_PACKET_SIZE) {
    PL_LOG(LOG2_DBG, "len=%zu error: len<16 \n", len);
    return -1;
  }
  if (std::memcmp(packet, MAGIC, sizeof MAGIC) != 0) {
    PL_LOG(LOG2_DBG, "magic 0x%x-0x%x-0x%x error\n", packet[0], packet[1], packet[2]);
    return -1;
  }
  if (const int version = packet[FLAGS_OFFSET] >> VERSION_SHIFT; version != 0) {
    PL_LOG(LOG2_DBG, "ver=%d not supportd\n", version);
    return -1;
  }
  // The flag stays set after deciphering, so a packet may pass through here once; a second call
  // would encipher it again.
  if (has_flag(packet, BSV_NET_F_CIPHER)) bsv_net_cipher(packet, len);
  if (has_flag(packet, BSV_NET_F_CRC) && packet[len - 1] != checksum(packet, len - 1)) {
    PL_LOG(LOG2_DBG, "crc check failed\n");
    return -1;
  }
  if (const size_t stated = load_int<uint16_t>(order_of(packet), packet + LENGTH_OFFSET); stated != len) {
    PL_LOG(LOG2_DBG, "len=%zu dlen=%zu endian=%d error: len!=dlen\n", len, stated,
           has_flag(packet, BSV_NET_F_BIG_ENDIAN));
    return -1;
  }
  return load_int<uint16_t>(order_of(packet), packet + TYPE_OFFSET);
}

// `schema` has to match the type that bsv_parse_net_type answered: for 6 it is the big-endian
// session schema, or the numbers come out swapped.
int bsv_net_parse_head(const uint8_t* packet, size_t len, const bsv_value* schema, bsv_session* out) {
  if (len < MIN_PACKET_SIZE) return -1;
  const uint8_t* const body = packet + BSV_PACKET_HEAD_SIZE;
  const uint8_t* const body_end = packet + len - trailer_size(packet);
  bsv_field_reader fields{schema, body, static_cast<size_t>(body_end - body)};
  if (!fields.read(out->sid, out->bid, out->stime, out->ver_id, out->app_id, out->os_id, out->arch_id, out->type_id,
                   out->hostname)) {
    return -1;
  }
  // The schema calls the record a string, but it holds NULs of its own.
  out->data = reinterpret_cast<const uint8_t*>(out->hostname) + std::strlen(out->hostname) + 1;
  out->data_len = body_end - out->data;
  return 0;
}
