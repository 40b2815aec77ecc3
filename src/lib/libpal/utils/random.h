// Cheap random values and GUIDs, not fit for secrets. Any thread may draw; two that draw at once may get one value.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

/// The library's own xorshift generator. Its state becomes `seed` - 1, so a seed of 1 gives zeros for ever.
void pl_srand32(uint64_t seed);
uint32_t pl_rand32();
/// Made of two draws from the C library's generator.
uint32_t pl_rand32_libc();
/// At least `lo` and below `hi`; `lo` for an empty range.
uint32_t pl_rand_range(uint32_t lo, uint32_t hi);

inline constexpr int PL_RAND_XORSHIFT = 0;
inline constexpr int PL_RAND_LIBC = 1;

/// Each fills `buf` and answers `len`, or -1 for a null `buf`.
ssize_t memory_random_imp(int mode, void* buf, size_t len);
ssize_t memory_random(void* buf, size_t len);
/// Seeds the C library's generator from the monotonic clock, and draws from that.
ssize_t memory_random_reseed(void* buf, size_t len);

/// Write `len` - 1 characters and a NUL; nothing when `len` is below 2.
void pl_rand_str(char* buf, size_t len);
void pl_rand_hex(char* buf, size_t len);

struct pl_guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint16_t data4[4];
};

inline constexpr size_t PL_GUID_MAX_STR = 40;

/// `len` must be 16.
void guid_get_buf(void* guid, size_t len);
/// `len` must be at least PL_GUID_MAX_STR. Both answer `buf`.
char* guid_fmt_str(const pl_guid* guid, char* buf, size_t len);
char* guid_new_str(char* buf, size_t len);
