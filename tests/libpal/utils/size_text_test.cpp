#include "libpal/utils/size_text.h"

#include <gtest/gtest.h>

#include <string>

#include "libpal/utils/check.h"
#include "support/expect.h"
#include "support/process.h"

TEST(SizeText, ParsesUnitSuffixes) {
  const struct {
    const char* text;
    uint64_t bytes;
  } cases[] = {
      {"4096", 4096},    {"10k", 10240},   {"10K", 10240},     {"10kb", 10000},        {"10KD", 10000},
      {"1.5M", 1572864}, {"512b", 262144}, {"3w", 6},          {"10kk", 10485760},     {"7 k", 7168},
      {"0x10", 16},      {"1e3c", 1000},   {"5g", 5368709120}, {"2TB", 2000000000000}, {"16383P", 0xfffc000000000000},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(str_size_parse(text), bytes) << text;
}

TEST(SizeText, WhatIsMalformedOrBeyond64BitsGivesZero) {
  for (const char* const text : {"", "k", "1x", "5kkk", " 1", "\t1", "-1", "+1", "16384P", "1e30", "inf1", "nan1"}) {
    EXPECT_EQ(str_size_parse(text), 0U) << text;
  }
  EXPECT_EQ(str_size_parse(nullptr), 0U);
  EXPECT_EQ(str_size_parse((std::string(256, '0') + '1').c_str()), 0U);
}

TEST(SizeText, WritesBinaryUnitsOrARoundedQuotient) {
  const struct {
    uint64_t value;
    uint64_t divisor;
    const char* text;
  } cases[] = {
      {0, 0, "0"},
      {1023, 0, "1023"},
      {1024, 0, "1.0K"},
      {1536, 0, "1.5K"},
      {1048575, 0, "1024.0K"},
      {1048576, 0, "1.0M"},
      {UINT64_MAX, 0, "16.0E"},
      {5499, 1000, "5"},
      {5500, 1000, "6"},
      {4, 3, "1"},
      {5, 3, "2"},
      {UINT64_MAX, 1, "18446744073709551615"},
      {UINT64_MAX, 1000, "18446744073709552"},
  };
  for (const auto& [value, divisor, text] : cases) EXPECT_STREQ(str_size_fmt(value, divisor), text);
}

TEST(DurationText, WritesSecondsInWordsAndAsAClock) {
  const struct {
    double seconds;
    const char* words;
    const char* clock;
  } cases[] = {
      {1.0, "1.000 second", "00:01.000"},
      {1.5, "1.500 seconds", "00:01.500"},
      {119.9996, "1 minute", "02:00.000"},
      {3600, "1 hour 0.000 second", "01:00:00.000"},
      {3661.25, "1 hour 1 minute", "01:01:01.250"},
      {86402, "1 day 2.000 seconds", "1_00:00:02.000"},
      {180122.5, "2 days 2 hours 2 minutes", "2_02:02:02.500"},
      {-1, "kept", "kept"},
  };
  for (const auto& [seconds, words, clock] : cases) {
    char text[2][64] = {"kept", "kept"};
    EXPECT_STREQ(str_duration_fmt(seconds, text[0], sizeof text[0]), words);
    EXPECT_STREQ(str_clock_fmt(seconds, text[1], sizeof text[1]), clock);
  }
}

TEST(DurationText, WritesMillisecondsAndHours) {
  char text[64];
  EXPECT_STREQ(str_elapsed_fmt(999, text, sizeof text), "999 ms");
  EXPECT_STREQ(str_elapsed_fmt(1005, text, sizeof text), "1.005 s");
  EXPECT_STREQ(str_elapsed_fmt(UINT64_MAX, text, sizeof text), "N/A");
  EXPECT_STREQ(str_hours_fmt(0, text, sizeof text), "0 hour ");
  EXPECT_STREQ(str_hours_fmt(8761, text, sizeof text), "1 year 1 hour ");
  EXPECT_STREQ(str_hours_fmt(2 * 720 + 24 + 2, text, sizeof text), "2 months 1 day 2 hours ");
}

TEST(Check, ReplacesAnIntegerOutOfBoundsAndWarnsByName) {
  const output_capture log;
  EXPECT_EQ(var_int_check(10, "t", 10, 10, 0), 10);
  EXPECT_EQ(var_int_check(INT32_MAX, "t", 10, 0, 0), INT32_MAX);
  EXPECT_EQ(var_int_check(5, nullptr, 10, 0, 15), 15);
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(var_int_check(5, "t", 10, 20, 15), 15);
  EXPECT_EQ(var_int_check(21, "t", 10, 20, 15), 15);
  EXPECT_TRUE(contains(log.text(), "[t]=5 < min=10 fix=15"));
  EXPECT_TRUE(contains(log.text(), "[t]=21 > max=20 fix=15"));
}

TEST(Check, AllowsOnlyTheGivenCharacterClasses) {
  const struct {
    const char* text;
    unsigned classes;
    bool allowed;
  } cases[] = {{"", 0, true},   {"azAZ", 1, true},   {"a1", 1, false}, {"a1", 2, false},
               {"z1", 3, true}, {"09afAF", 4, true}, {"g", 6, false},  {"\xe9", 7, false}};
  for (const auto& [text, classes, allowed] : cases) EXPECT_EQ(str_check_charset(text, classes), allowed) << text;
}
