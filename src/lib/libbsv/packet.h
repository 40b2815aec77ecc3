// The packets in which records travel: "bsv", a flags byte, the length, the record type, a body and a CRC-8.
// A `packet` that is written to has BSV_PACKET_MAX bytes. Any thread may call these routines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libbsv/schema.h"

inline constexpr size_t BSV_PACKET_MAX = 1472;
inline constexpr size_t BSV_PACKET_HEAD_SIZE = 8;

/// The flags byte. Its high four bits are the version, which is 0.
inline constexpr uint8_t BSV_NET_F_BIG_ENDIAN = 0x1;
inline constexpr uint8_t BSV_NET_F_CRC = 0x2;
inline constexpr uint8_t BSV_NET_F_CIPHER = 0x4;

/// Whether the packets of this process are enciphered. The key is fixed and known to every collector: it keeps a log
/// from casual eyes, and no more.
void bsv_net_set_cipher(bool on);
/// Enciphers or deciphers in place what follows the flags byte.
void bsv_net_cipher(uint8_t* packet, size_t len);

/// `type` is the little-endian number of a pair of record types; the packet gets the big-endian one.
void bsv_net_head_init(uint8_t* packet, uint16_t type);
/// `end` is the offset just past the body. Answers the length of the packet, or -1 when it would be too long.
int bsv_net_head_finish(uint8_t* packet, size_t end);

/// Wraps a record in a session header, which tells who sent it. A `type` of 0 means a log record. Answers as
/// bsv_net_head_finish.
int bsv_net_pack_log(uint8_t* packet, uint16_t type, const void* record, size_t record_len);
/// The longest record that bsv_net_pack_log takes, behind the name of this host; 0 when that name leaves no room.
size_t bsv_net_record_room();

/// Checks a received packet, deciphering it in place. Answers its record type, or logs and answers -1.
int bsv_parse_net_type(uint8_t* packet, size_t len);

/// The pointers lead into the packet.
struct bsv_session {
  uint64_t sid;  ///< The machine, by its hardware address.
  uint64_t bid;  ///< The boot, by its time.
  uint64_t stime;
  uint32_t ver_id;
  uint16_t app_id;
  uint8_t os_id;
  uint8_t arch_id;
  uint16_t type_id;
  const char* hostname;
  const uint8_t* data;
  size_t data_len;
};

/// Reads a packet that bsv_parse_net_type has accepted. Answers 0, or -1 when it ends too soon.
int bsv_net_parse_head(const uint8_t* packet, size_t len, const bsv_value* schema, bsv_session* out);
