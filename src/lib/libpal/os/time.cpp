#include "libpal/os/time.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <climits>
#include <limits>

namespace {

constexpr int64_t MS_PER_SEC = 1000;
constexpr uint32_t NS_PER_US = 1000;
constexpr int32_t NS_PER_MS = 1'000'000;
constexpr int32_t NS_PER_SEC = 1'000'000'000;

constexpr uint64_t NEVER = UINT64_MAX;

os_timespec read_clock(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return {.sec = now.tv_sec, .nsec = static_cast<uint32_t>(now.tv_nsec)};
}

uint64_t end_of_wait(int64_t timeout_ms) {
  constexpr int64_t LONGEST_WAIT_MS = INT64_MAX / NS_PER_MS;
  if (timeout_ms < 0 || timeout_ms > LONGEST_WAIT_MS) return NEVER;
  return os_mono_ns() + timeout_ms * NS_PER_MS;
}

}  // namespace

void os_time_now(os_timespec* ts) { *ts = read_clock(CLOCK_REALTIME); }

int os_time_now_us(os_timeval* tv) {
  const os_timespec now = read_clock(CLOCK_REALTIME);
  *tv = {.sec = now.sec, .usec = now.nsec / NS_PER_US};
  return 1;
}

uint64_t os_mono_ns() {
  const os_timespec now = read_clock(CLOCK_MONOTONIC);
  return now.sec * NS_PER_SEC + now.nsec;
}

uint64_t os_mono_us() { return os_mono_ns() / NS_PER_US; }

uint64_t os_mono_ms() { return os_mono_ns() / NS_PER_MS; }

uint64_t os_uptime_ms() {
  struct sysinfo info {};
  return sysinfo(&info) == 0 ? info.uptime * MS_PER_SEC : 0;
}

void os_timespec_add_ms(os_timespec* ts, int64_t ms) {
  if (ms == OS_WAIT_FOREVER) {
    *ts = {.sec = INT64_MAX, .nsec = 0};
    return;
  }
  const int64_t nsec = ts->nsec + ms % MS_PER_SEC * NS_PER_MS;
  const int64_t carry = nsec < 0 ? -1 : nsec / NS_PER_SEC;
  ts->nsec = nsec - carry * NS_PER_SEC;
  if (__builtin_add_overflow(ts->sec, ms / MS_PER_SEC + carry, &ts->sec)) ts->sec = ms < 0 ? INT64_MIN : INT64_MAX;
}

void os_time_deadline(timespec* out, int ms) {
  os_timespec end = read_clock(CLOCK_REALTIME);
  os_timespec_add_ms(&end, ms);
  out->tv_sec = std::min<int64_t>(end.sec, std::numeric_limits<time_t>::max());
  out->tv_nsec = end.nsec;
}

os_deadline::os_deadline(int64_t timeout_ms) : end_ns_(end_of_wait(timeout_ms)) {}

int os_deadline::remaining_ms() const {
  if (end_ns_ == NEVER) return OS_WAIT_FOREVER;
  const uint64_t now = os_mono_ns();
  if (now >= end_ns_) return 0;
  return std::min<uint64_t>((end_ns_ - now + NS_PER_MS - 1) / NS_PER_MS, INT_MAX);
}

int os_deadline::next_slice_ms(int slice_ms) const {
  const int remaining = remaining_ms();
  return remaining == OS_WAIT_FOREVER ? slice_ms : std::min(remaining, slice_ms);
}
