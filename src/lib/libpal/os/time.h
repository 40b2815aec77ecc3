// Clocks, deadlines and time as text. Any thread may call any of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

/// Seconds since the epoch, in 64 bits on every host.
struct os_timespec {
  int64_t sec;
  uint32_t nsec;

  friend bool operator==(const os_timespec&, const os_timespec&) = default;
};

struct os_timeval {
  int64_t sec;
  uint32_t usec;
};

/// The time-out that never passes.
inline constexpr int OS_WAIT_FOREVER = -1;

void os_time_now(os_timespec* ts);
/// Answers 1.
int os_time_now_us(os_timeval* tv);

/// The monotonic clock, which setting the time of day does not move.
uint64_t os_mono_ns();
uint64_t os_mono_us();
uint64_t os_mono_ms();
/// In steps of one second; 0 when the system does not tell.
uint64_t os_uptime_ms();

/// OS_WAIT_FOREVER sets the record to {INT64_MAX, 0}; any other negative count goes back in time.
void os_timespec_add_ms(os_timespec* ts, int64_t ms);
/// The real time `ms` from now, for the platform's timed waits.
void os_time_deadline(timespec* out, int ms);

/// The end of a timed wait, on the monotonic clock.
class os_deadline {
 public:
  /// A negative time-out never passes, and 0 has passed already.
  explicit os_deadline(int64_t timeout_ms);

  bool expired() const { return remaining_ms() == 0; }
  /// Rounded up, so 0 only once it has passed; OS_WAIT_FOREVER when it never does.
  int remaining_ms() const;
  /// The length of the next wait, for a caller that must look up at least every `slice_ms`.
  int next_slice_ms(int slice_ms) const;

 private:
  uint64_t end_ns_;
};

/// Layouts of a time text.
inline constexpr int OS_TIME_FULL = 0;        ///< 2024-03-03 08:05:09
inline constexpr int OS_TIME_FULL_MS = 1;     ///< 2024-03-03 08:05:09.123
inline constexpr int OS_TIME_FULL_US = 2;     ///< 2024-03-03 08:05:09.123456
inline constexpr int OS_TIME_FULL_NS = 3;     ///< 2024-03-03 08:05:09.123456789
inline constexpr int OS_TIME_OF_DAY = 4;      ///< 08:05:09
inline constexpr int OS_TIME_OF_DAY_MS = 5;   ///< 08:05:09.123
inline constexpr int OS_TIME_COMPACT = 6;     ///< 20240303080509
inline constexpr int OS_TIME_COMPACT_MS = 7;  ///< 20240303080509123
inline constexpr int OS_TIME_COMPACT_US = 8;  ///< 20240303080509123456

/// Holds a text of any layout.
inline constexpr size_t OS_TIME_TEXT_SIZE = 64;

// Each writer answers its buffer, which is empty when the text does not fit. A form without a buffer answers one that
// belongs to the calling thread and lasts until its next call.

/// An unknown layout is logged and leaves `buf` as it was.
char* os_get_time_type2(const tm* time, uint32_t nsec, int type, char* buf, size_t len);
/// Local time; empty when it cannot be converted.
char* os_time_str(const os_timespec* ts, int type, char* buf, size_t len);
const char* os_time_str(const os_timespec* ts, int type);
char* os_time_utc_str(const os_timespec* ts, int type, char* buf, size_t len);
char* os_time_now_str(int type, char* buf, size_t len);
const char* os_time_now_str(int type);
/// Local time as OS_TIME_FULL; all zeros when it cannot be converted.
char* os_time_sec_str(int64_t sec, char* buf, size_t len);
const char* os_time_sec_str(int64_t sec);
/// The local date of "today", "last_week", "last_mon" or "last_year". Any other word leaves `buf` as it was.
char* os_date_word_str(const char* word, char* buf, size_t len);
/// The seconds, with six decimals, since a reading of os_mono_us.
char* os_elapsed_us_str(uint64_t start_us, char* buf, size_t len);

/// Reads OS_TIME_FULL or OS_TIME_COMPACT, taking missing fields as 0. Any other layout gives 0.
int64_t os_time_parse_local(const char* text, int type = OS_TIME_FULL);
int64_t os_time_parse_utc(const char* text, int type);
