#include "libpal/hash/crc.h"

#include <array>
#include <climits>
#include <cstdio>
#include <span>

#include "libpal/basic/assert.h"
#include "libpal/basic/byte_order.h"

namespace {

template <typename T>
using crc_table = std::array<T, 256>;

/// For a CRC that takes the least significant bit first.
template <typename T>
constexpr crc_table<T> reflected_table(T polynomial) {
  crc_table<T> table{};
  for (size_t byte = 0; byte < table.size(); ++byte) {
    T crc = byte;
    for (int bit = 0; bit < CHAR_BIT; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? polynomial : 0);
    table[byte] = crc;
  }
  return table;
}

/// For one that takes the most significant bit first. On a byte-swapped register it runs through the same loop.
template <typename T>
constexpr crc_table<T> swapped_table(T polynomial) {
  constexpr int WIDTH = sizeof(T) * CHAR_BIT;
  crc_table<T> table{};
  for (size_t byte = 0; byte < table.size(); ++byte) {
    T crc = byte << (WIDTH - CHAR_BIT);
    for (int bit = 0; bit < CHAR_BIT; ++bit) crc = (crc << 1) ^ ((crc >> (WIDTH - 1)) != 0 ? polynomial : 0);
    table[byte] = byte_swap(crc);
  }
  return table;
}

constexpr auto CRC8_TABLE = swapped_table<uint8_t>(0x07);
constexpr auto CRC16_TABLE = swapped_table<uint16_t>(0x8005);
constexpr auto CRC32_TABLE = reflected_table<uint32_t>(0xEDB88320);
constexpr auto CRC64_TABLE = reflected_table<uint64_t>(0x95AC9329AC4BC9B5);

template <typename T>
T update(const crc_table<T>& table, const void* data, size_t len, T crc) {
  for (const uint8_t byte : std::span{static_cast<const uint8_t*>(data), len}) {
    crc = table[(crc ^ byte) & 0xff] ^ (crc >> CHAR_BIT);
  }
  return crc;
}

}  // namespace

int hash_crc8(const void* data, size_t len, uint8_t crc) {
  return PL_VERIFY(data != nullptr, "data") ? update(CRC8_TABLE, data, len, crc) : -1;
}

uint16_t hash_crc16(const void* data, size_t len, uint16_t crc) { return update(CRC16_TABLE, data, len, crc); }

uint32_t hash_crc32(const void* data, size_t len, uint32_t crc) { return ~update(CRC32_TABLE, data, len, ~crc); }

uint64_t hash_crc64(const void* data, size_t len, uint64_t crc) { return update(CRC64_TABLE, data, len, crc); }

const char* hash_crc32_hex(const void* data, size_t len) {
  thread_local char text[sizeof "ffffffff"];
  std::snprintf(text, sizeof text, "%x", hash_crc32(data, len, 0));
  return text;
}
