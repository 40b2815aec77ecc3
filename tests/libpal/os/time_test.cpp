/*
 * Checks clocks, deadlines, and the writing and parsing of time texts against fixed moments. The
 * uptime test sets a figure that the replaced sysinfo then reports in place of the kernel's. Tests
 * whose result depends on the local zone set that zone first and hold it for their scope.
 */
#include "libpal/os/time.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include "libpal/os/thread.h"
#include "support/expect.h"
#include "support/process.h"
#include "support/scoped.h"

namespace {

/// 3 March 2024, 08:05:09 UTC.
constexpr os_timespec MARCH{.sec = 1709453109, .nsec = 123456789};

// In seconds; 0 lets the kernel's own figure through.
long feigned_uptime = 0;

}  // namespace

/// Stands in for the C library's routine, since no test machine has been up for long enough.
extern "C" int sysinfo(struct sysinfo* info) noexcept {
  // Goes to the kernel directly, since a call by name would end up in this very function.
  const int result = static_cast<int>(syscall(SYS_sysinfo, info));
  if (feigned_uptime != 0) info->uptime = feigned_uptime;
  return result;
}

TEST(Clock, UptimeGoesOnAfter49Days) {
  // 100 days are 8,640,000,000 ms, which a 32-bit count, full at 4,294,967,295, cannot hold.
  feigned_uptime = 100 * 86400;
  EXPECT_EQ(os_uptime_ms(), 8'640'000'000U);
}

TEST(Clock, AddsMillisecondsWithCarryAndBorrow) {
  // 10.999 s plus 1500 ms gives 1,499,000,000 ns, so one second is carried; 10.1 s less 1200 ms
  // borrows one. An amount of -1 is no step back: like a sum past the range, it gives the last
  // second.
  const struct {
    os_timespec start;
    int64_t ms;
    os_timespec sum;
  } cases[] = {
      {{10, 999'000'000}, 1500, {12, 499'000'000}}, {{10, 999'000'000}, 1, {11, 0}},
      {{10, 100'000'000}, -1200, {8, 900'000'000}}, {{10, 200'000'000}, -200, {10, 0}},
      {{10, 5}, 5'000'000'000, {5'000'010, 5}},     {{10, 5}, -1, {INT64_MAX, 0}},
      {{INT64_MAX, 0}, 1000, {INT64_MAX, 0}},
  };
  for (auto [time, ms, sum] : cases) {
    os_timespec_add_ms(&time, ms);
    EXPECT_EQ(time, sum) << ms;
  }
}

TEST(Clock, AWaitWithoutLimitEndsAtTheLastSecondThatTheHostCanName) {
  timespec end{};
  os_time_deadline(&end, OS_WAIT_FOREVER);
  EXPECT_EQ(end.tv_sec, std::numeric_limits<time_t>::max());
}

TEST(Deadline, PassesNoSoonerThanItsTimeOut) {
  const uint64_t start = os_mono_us();
  const os_deadline deadline{30};
  EXPECT_LE(deadline.remaining_ms(), 30);
  while (!deadline.expired()) os_yield();
  EXPECT_GE(os_mono_us() - start, 30'000U);

  char text[32];
  EXPECT_GE(std::stod(os_elapsed_us_str(start, text, sizeof text)), 0.030);
}

TEST(Deadline, CutsAWaitIntoSlices) {
  // A slice is the smaller of 200 and what remains. Negative time-outs and INT64_MAX mean no
  // limit, shown as -1, while 2^40 ms is a limit too large for an int and is cut to INT_MAX.
  const struct {
    int64_t timeout_ms;
    int remaining_ms;
    int slice_ms;
  } cases[] = {{0, 0, 0}, {-1, -1, 200}, {-7, -1, 200}, {int64_t{1} << 40, INT_MAX, 200}, {INT64_MAX, -1, 200}};
  for (const auto& [timeout_ms, remaining_ms, slice_ms] : cases) {
    EXPECT_EQ(os_deadline{timeout_ms}.remaining_ms(), remaining_ms) << timeout_ms;
    EXPECT_EQ(os_deadline{timeout_ms}.next_slice_ms(200), slice_ms) << timeout_ms;
  }
}

TEST(TimeText, WritesEveryLayout) {
  const char* const layouts[] = {"2024-03-03 08:05:09",
                                 "2024-03-03 08:05:09.123",
                                 "2024-03-03 08:05:09.123456",
                                 "2024-03-03 08:05:09.123456789",
                                 "08:05:09",
                                 "08:05:09.123",
                                 "20240303080509",
                                 "20240303080509123",
                                 "20240303080509123456"};
  char text[OS_TIME_TEXT_SIZE];
  // The type counts up from 0, so the layouts must stand in the order of their type numbers.
  for (int type = 0; const char* const expected : layouts) {
    EXPECT_STREQ(os_time_utc_str(&MARCH, type++, text, sizeof text), expected);
  }
  // Nanoseconds count forward even before 1970: -1 s and 7 ms is 23:59:59.007, not 23:59:58.993.
  constexpr os_timespec EARLY{.sec = -1, .nsec = 7'000'000};
  EXPECT_STREQ(os_time_utc_str(&EARLY, OS_TIME_FULL_MS, text, sizeof text), "1969-12-31 23:59:59.007");
}

TEST(TimeText, LeavesNoTextRatherThanAWrongOne) {
  const output_capture log;
  char text[OS_TIME_TEXT_SIZE] = "old";
  EXPECT_STREQ(os_time_str(&MARCH, 9, text, sizeof text), "");
  EXPECT_TRUE(contains(log.text(), "invalid type=9"));
  EXPECT_STREQ(os_time_str(&MARCH, OS_TIME_FULL, text, std::strlen("2024-03-03 08:05:09")), "");
  EXPECT_STREQ(os_time_sec_str(INT64_MAX), "0000-00-00 00:00:00");
}

TEST(TimeText, LocalTimeFollowsTheZoneAndItsSummerTime) {
  // One hour ahead of UTC in winter and two in summer, so 08:05:09 in March reads 09:05:09 and
  // midnight UTC on 1 July reads 02:00.
  const scoped_time_zone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_STREQ(os_time_str(&MARCH, OS_TIME_OF_DAY), "09:05:09");
  EXPECT_EQ(os_time_parse_local("2024-03-03 09:05:09"), MARCH.sec);
  EXPECT_EQ(os_time_parse_local("20240701020000", OS_TIME_COMPACT), 1719792000);
  EXPECT_STREQ(os_time_sec_str(1719792000), "2024-07-01 02:00:00");
}

TEST(TimeText, ParsesMissingFieldsAsZeroAndStopsAtTheEndOfTheText) {
  // A bare date gives its midnight, digits past the seconds are ignored in the compact layout, and
  // those behind the zero byte must not be read. The row with nanoseconds gives 0.
  const struct {
    const char* text;
    int type;
    int64_t sec;
  } cases[] = {
      {"2024-03-03 08:05:09", OS_TIME_FULL, MARCH.sec},
      {"2024-03-03", OS_TIME_FULL, 1709424000},
      {"20240303080509123", OS_TIME_COMPACT, MARCH.sec},
      {"20240303\0"
       "80509",
       OS_TIME_COMPACT, 1709424000},
      {"2024-03-03 08:05:09.1", OS_TIME_FULL_NS, 0},
  };
  for (const auto& [text, type, sec] : cases) EXPECT_EQ(os_time_parse_utc(text, type), sec) << text;
}

TEST(TimeText, NamesRelativeDates) {
  const scoped_time_zone zone("UTC0");
  const auto date = [](int days_ago) { return std::string{os_time_sec_str(time(nullptr) - days_ago * 86400), 10}; };
  for (const auto& [word, days] : {std::pair{"today", 0}, {"last_week", 7}, {"last_mon", 30}, {"last_year", 365}}) {
    // The date is taken before and after the call, as midnight may pass in between.
    const std::string before = date(days);
    char text[16];
    os_date_word_str(word, text, sizeof text);
    EXPECT_TRUE(text == before || text == date(days)) << word << ": " << text;
  }
  char kept[16] = "kept";
  EXPECT_STREQ(os_date_word_str("tomorrow", kept, sizeof kept), "kept");
}

TEST(TimeText, ThreadsDoNotSeeEachOthersTime) {
  const scoped_time_zone zone("UTC0");
  // Both threads convert at once; a text buffer shared between them would soon show the other's
  // date.
  const auto convert = [](int64_t sec, const char* expected) {
    for (int i = 0; i < 20000; ++i) ASSERT_STREQ(os_time_sec_str(sec), expected);
  };
  const std::jthread other{convert, 0, "1970-01-01 00:00:00"};
  convert(MARCH.sec, "2024-03-03 08:05:09");
}
