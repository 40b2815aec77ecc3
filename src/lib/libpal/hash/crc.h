// Checksums. Each takes the value so far, 0 at the start, so that calls chain over several buffers.
#pragma once

#include <cstddef>
#include <cstdint>

/// Polynomial 0x07. Answers the checksum, or -1 for a null `data`.
int hash_crc8(const void* data, size_t len, uint8_t crc);
/// Polynomial 0x8005, with the two bytes of the value swapped.
uint16_t hash_crc16(const void* data, size_t len, uint16_t crc);
/// As in IEEE 802.3.
uint32_t hash_crc32(const void* data, size_t len, uint32_t crc);
/// The Jones polynomial.
uint64_t hash_crc64(const void* data, size_t len, uint64_t crc);

/// Without leading zeros, in a buffer that belongs to the calling thread and lasts until its next call.
const char* hash_crc32_hex(const void* data, size_t len);
/// Answers -1 when the file cannot be opened or read.
[[nodiscard]] int hash_crc32_file(const char* path, uint32_t* out);
