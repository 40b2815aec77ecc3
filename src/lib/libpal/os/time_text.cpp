#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string_view>
#include <utility>

#include "libpal/basic/log.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"

namespace {

constexpr int64_t TM_FIRST_YEAR = 1900;
constexpr int64_t SECONDS_PER_DAY = 86400;

enum class time_style { full, time_of_day, compact };

struct time_layout {
  time_style style;
  int decimals;
};

/// Indexed by the OS_TIME_ codes.
constexpr time_layout LAYOUTS[] = {
    {time_style::full, 0},    {time_style::full, 3},        {time_style::full, 6},
    {time_style::full, 9},    {time_style::time_of_day, 0}, {time_style::time_of_day, 3},
    {time_style::compact, 0}, {time_style::compact, 3},     {time_style::compact, 6},
};

struct date_word {
  std::string_view word;
  int days_ago;
};

constexpr date_word DATE_WORDS[] = {{"today", 0}, {"last_week", 7}, {"last_mon", 30}, {"last_year", 365}};

using tm_converter = tm* (*)(const time_t*, tm*);

/// Fails also for seconds that this host's time_t does not hold.
bool break_down(int64_t sec, tm_converter convert, tm* out) {
  const auto native = static_cast<time_t>(sec);
  return native == sec && convert(&native, out) != nullptr;
}

char* format_time(const os_timespec* ts, tm_converter convert, int type, char* buf, size_t len) {
  if (len == 0) return buf;
  buf[0] = '\0';
  tm time{};
  return break_down(ts->sec, convert, &time) ? os_get_time_type2(&time, ts->nsec, type, buf, len) : buf;
}

int64_t parse_time(const char* text, int type, time_t (*convert)(tm*)) {
  tm t{};
  // The widths keep every field, and the arithmetic on it, within an int.
  if (type == OS_TIME_FULL) {
    std::sscanf(text, "%9d-%9d-%9d %9d:%9d:%9d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec);
  } else if (type == OS_TIME_COMPACT) {
    std::sscanf(text, "%4d%2d%2d%2d%2d%2d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec);
  } else {
    return 0;
  }
  t.tm_year -= TM_FIRST_YEAR;
  t.tm_mon -= 1;
  t.tm_isdst = -1;
  return convert(&t);
}

}  // namespace

char* os_get_time_type2(const tm* time, uint32_t nsec, int type, char* buf, size_t len) {
  if (type < 0 || std::cmp_greater_equal(type, std::size(LAYOUTS))) {
    PL_LOG(LOG2_ERR, "invalid type=%d", type);
    return buf;
  }
  const time_layout layout = LAYOUTS[type];

  char fraction[sizeof ".4294967295"] = "";
  if (layout.decimals > 0) {
    std::snprintf(fraction, sizeof fraction, ".%09" PRIu32, nsec);
    fraction[1 + layout.decimals] = '\0';
  }

  const int64_t year = time->tm_year + TM_FIRST_YEAR;
  const int month = time->tm_mon + 1;
  switch (layout.style) {
    case time_style::full:
      str_sprintf_s(buf, len, "%04" PRId64 "-%02d-%02d %02d:%02d:%02d%s", year, month, time->tm_mday, time->tm_hour,
                    time->tm_min, time->tm_sec, fraction);
      break;
    case time_style::time_of_day:
      str_sprintf_s(buf, len, "%02d:%02d:%02d%s", time->tm_hour, time->tm_min, time->tm_sec, fraction);
      break;
    case time_style::compact:
      str_sprintf_s(buf, len, "%04" PRId64 "%02d%02d%02d%02d%02d%s", year, month, time->tm_mday, time->tm_hour,
                    time->tm_min, time->tm_sec, fraction + 1);
      break;
  }
  return buf;
}

char* os_time_str(const os_timespec* ts, int type, char* buf, size_t len) {
  return format_time(ts, localtime_r, type, buf, len);
}

const char* os_time_str(const os_timespec* ts, int type) {
  thread_local char text[OS_TIME_TEXT_SIZE];
  return os_time_str(ts, type, text, sizeof text);
}

char* os_time_utc_str(const os_timespec* ts, int type, char* buf, size_t len) {
  return format_time(ts, gmtime_r, type, buf, len);
}

char* os_time_now_str(int type, char* buf, size_t len) {
  os_timespec now;
  os_time_now(&now);
  return os_time_str(&now, type, buf, len);
}

const char* os_time_now_str(int type) {
  thread_local char text[OS_TIME_TEXT_SIZE];
  return os_time_now_str(type, text, sizeof text);
}

char* os_time_sec_str(int64_t sec, char* buf, size_t len) {
  tm time{};
  if (break_down(sec, localtime_r, &time)) return os_get_time_type2(&time, 0, OS_TIME_FULL, buf, len);
  str_sprintf_s(buf, len, "0000-00-00 00:00:00");
  return buf;
}

const char* os_time_sec_str(int64_t sec) {
  thread_local char text[24];
  return os_time_sec_str(sec, text, sizeof text);
}

char* os_date_word_str(const char* word, char* buf, size_t len) {
  const date_word* const row = std::ranges::find(DATE_WORDS, word, &date_word::word);
  if (row == std::end(DATE_WORDS)) return buf;

  os_timespec now;
  os_time_now(&now);
  tm date{};
  if (break_down(now.sec - row->days_ago * SECONDS_PER_DAY, localtime_r, &date)) {
    str_sprintf_s(buf, len, "%04" PRId64 "-%02d-%02d", date.tm_year + TM_FIRST_YEAR, date.tm_mon + 1, date.tm_mday);
  } else {
    str_sprintf_s(buf, len, "0000-00-00");
  }
  return buf;
}

char* os_elapsed_us_str(uint64_t start_us, char* buf, size_t len) {
  constexpr uint64_t US_PER_SEC = 1'000'000;
  const uint64_t elapsed = os_mono_us() - start_us;
  str_sprintf_s(buf, len, "%" PRIu64 ".%06" PRIu64, elapsed / US_PER_SEC, elapsed % US_PER_SEC);
  return buf;
}

int64_t os_time_parse_local(const char* text, int type) { return parse_time(text, type, mktime); }

int64_t os_time_parse_utc(const char* text, int type) { return parse_time(text, type, timegm); }
