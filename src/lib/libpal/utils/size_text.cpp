#include "libpal/utils/size_text.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <string>

#include "libpal/string/bounded.h"
#include "libpal/string/view.h"

namespace {

constexpr size_t MAX_SIZE_TEXT_LENGTH = 256;
constexpr size_t MAX_SUFFIX_LENGTH = 2;

struct size_suffix {
  std::string_view name;
  uint64_t mult;
};

/// The first row that matches counts, in either letter case.
constexpr size_suffix SIZE_SUFFIXES[] = {
    {"c", 1},
    {"w", 2},
    {"b", 512},
    {"kB", 1000},
    {"kD", 1000},
    {"k", 1ULL << 10},
    {"MB", 1'000'000},
    {"MD", 1'000'000},
    {"M", 1ULL << 20},
    {"GB", 1'000'000'000},
    {"GD", 1'000'000'000},
    {"G", 1ULL << 30},
    {"TB", 1'000'000'000'000},
    {"T", 1ULL << 40},
    {"PB", 1'000'000'000'000'000},
    {"P", 1ULL << 50},
};

constexpr uint32_t SECONDS_PER_MINUTE = 60;
constexpr uint32_t SECONDS_PER_HOUR = 3600;
constexpr uint32_t SECONDS_PER_DAY = 86400;
constexpr uint32_t HOURS_PER_DAY = 24;
constexpr uint32_t HOURS_PER_MONTH = 720;
constexpr uint32_t HOURS_PER_YEAR = 8760;

/// The least double that 64 bits do not hold.
constexpr double BEYOND_64_BITS = 0x1p64;

/// False also for a value that is not a number.
bool fits_64_bits(double value) { return value >= 0 && value < BEYOND_64_BITS; }

/// The product of the units in `suffix`, or 0 when one is unknown.
double suffix_multiplier(std::string_view suffix) {
  double product = 1;
  while (!suffix.empty()) {
    const size_suffix* const row =
        std::ranges::find_if(SIZE_SUFFIXES, [suffix](const size_suffix& s) { return sv_istarts_with(suffix, s.name); });
    if (row == std::end(SIZE_SUFFIXES)) return 0;
    product *= static_cast<double>(row->mult);
    suffix.remove_prefix(row->name.size());
  }
  return product;
}

uint64_t rounded_quotient(uint64_t value, uint64_t divisor) {
  return value / divisor + (value % divisor >= divisor - divisor / 2 ? 1 : 0);
}

void format_binary_size(uint64_t value, char* buf, size_t len) {
  const char* unit = " KMGTPE";
  uint64_t tenths = 0;
  for (; value >= 1024; value /= 1024, ++unit) tenths = rounded_quotient(value % 1024 * 10, 1024);
  str_sprintf_s(buf, len, "%" PRIu64 ".%" PRIu64 "%c", value + tenths / 10, tenths % 10, *unit);
}

std::string counted(uint64_t count, const char* noun) {
  return str_format("%" PRIu64 " %s%s", count, noun, count > 1 ? "s" : "");
}

/// Takes the whole units out of `rest`, and answers them in words with a blank; nothing when there are none.
std::string take_units(uint64_t& rest, uint32_t unit, const char* noun) {
  const uint64_t count = rest / unit;
  rest %= unit;
  return count > 0 ? counted(count, noun) + ' ' : "";
}

}  // namespace

uint64_t str_size_parse(const char* text) {
  const std::string_view whole = sv_of(text);
  if (whole.empty() || whole.size() > MAX_SIZE_TEXT_LENGTH) return 0;
  if (whole[0] == '+' || whole[0] == '-' || sv_contains(WHITE_SPACE, whole[0])) return 0;

  const size_t suffix_length = std::find_if_not(whole.rbegin(), whole.rend(), ascii_is_letter) - whole.rbegin();
  if (suffix_length > MAX_SUFFIX_LENGTH) return 0;
  const std::string number{whole.substr(0, whole.size() - suffix_length)};

  const double size = std::strtod(number.c_str(), nullptr) * suffix_multiplier(whole.substr(number.size()));
  return fits_64_bits(size) ? static_cast<uint64_t>(size) : 0;
}

char* str_size_fmt(uint64_t value, uint64_t divisor, char* buf, size_t len) {
  if (divisor == 0 && value >= 1024) {
    format_binary_size(value, buf, len);
  } else {
    str_sprintf_s(buf, len, "%" PRIu64, divisor != 0 ? rounded_quotient(value, divisor) : value);
  }
  return buf;
}

const char* str_size_fmt(uint64_t value, uint64_t divisor) {
  thread_local char text[STR_SIZE_TEXT_SIZE];
  return str_size_fmt(value, divisor, text, sizeof text);
}

char* str_elapsed_fmt(uint64_t ms, char* buf, size_t len) {
  if (ms == UINT64_MAX) {
    str_sprintf_s(buf, len, "N/A");
  } else if (ms >= 1000) {
    str_sprintf_s(buf, len, "%" PRIu64 ".%03" PRIu64 " s", ms / 1000, ms % 1000);
  } else {
    str_sprintf_s(buf, len, "%" PRIu64 " ms", ms);
  }
  return buf;
}

char* str_duration_fmt(double seconds, char* buf, size_t len) {
  if (!fits_64_bits(seconds)) return buf;
  auto rest = static_cast<uint64_t>(seconds);
  std::string text = take_units(rest, SECONDS_PER_DAY, "day");
  text += take_units(rest, SECONDS_PER_HOUR, "hour");
  if (rest >= SECONDS_PER_MINUTE) {
    text += counted(rest / SECONDS_PER_MINUTE, "minute");
  } else {
    const double last = std::fmod(seconds, SECONDS_PER_MINUTE);
    text += str_format("%0.3f second%s", last, last > 1.0 ? "s" : "");
  }
  str_safecopy(buf, len, text.c_str());
  return buf;
}

char* str_clock_fmt(double seconds, char* buf, size_t len) {
  if (!fits_64_bits(seconds)) return buf;
  // Both parts come from one text, so that a fraction that rounds up carries into the seconds.
  const std::string rounded = str_format("%.3f", seconds);
  char* fraction = nullptr;
  const uint64_t whole = std::strtoull(rounded.c_str(), &fraction, 10);

  const uint64_t days = whole / SECONDS_PER_DAY;
  const uint32_t hours = whole % SECONDS_PER_DAY / SECONDS_PER_HOUR;
  const uint32_t minutes = whole % SECONDS_PER_HOUR / SECONDS_PER_MINUTE;
  const uint32_t secs = whole % SECONDS_PER_MINUTE;
  if (days > 0) {
    str_sprintf_s(buf, len, "%" PRIu64 "_%02u:%02u:%02u%s", days, hours, minutes, secs, fraction);
  } else if (hours > 0) {
    str_sprintf_s(buf, len, "%02u:%02u:%02u%s", hours, minutes, secs, fraction);
  } else {
    str_sprintf_s(buf, len, "%02u:%02u%s", minutes, secs, fraction);
  }
  return buf;
}

char* str_hours_fmt(uint32_t hours, char* buf, size_t len) {
  uint64_t rest = hours;
  std::string text = take_units(rest, HOURS_PER_YEAR, "year");
  text += take_units(rest, HOURS_PER_MONTH, "month");
  text += take_units(rest, HOURS_PER_DAY, "day");
  text += counted(rest, "hour") + ' ';
  str_safecopy(buf, len, text.c_str());
  return buf;
}
