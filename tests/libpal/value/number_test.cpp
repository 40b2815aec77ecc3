#include "libpal/value/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/expect.h"
#include "support/process.h"

namespace {

value2 parsed(const std::string& text, int base, bool report = false) {
  value2 value;
  return *str_parse_all_number_imp(&value, text.c_str(), base, report);
}

}  // namespace

TEST(Number, AnIntegerGetsTheTypeOfItsConstant) {
  const struct {
    const char* text;
    int base;
    val_type type;
    int64_t value;
  } cases[] = {
      {" 42\t", 0, VALUE_TYPE_I32, 42},
      {"12abc", 0, VALUE_TYPE_I32, 12},
      {"0X1F", 0, VALUE_TYPE_I32, 31},
      {"0b101", 10, VALUE_TYPE_I32, 5},
      {"017", 10, VALUE_TYPE_I32, 15},
      {"08", 0, VALUE_TYPE_I32, 0},
      {"-0x10", 0, VALUE_TYPE_I32, -16},
      {"0b11", 16, VALUE_TYPE_I32, 0xb11},
      {"0x0b11", 0, VALUE_TYPE_I32, 0xb11},
      {"1e3", 16, VALUE_TYPE_I32, 0x1e3},
      {"2147483647", 0, VALUE_TYPE_I32, INT32_MAX},
      {"-2147483648", 0, VALUE_TYPE_U32, 2147483648},
      {"4294967295", 0, VALUE_TYPE_U32, UINT32_MAX},
      {"4294967296", 0, VALUE_TYPE_I64, 4294967296},
      {"9223372036854775808", 0, VALUE_TYPE_U64, INT64_MIN},
      {"10L", 0, VALUE_TYPE_I32, 10},
      {"10u", 0, VALUE_TYPE_U32, 10},
      {"10uull", 0, VALUE_TYPE_U32, 10},
      {"10lllu", 0, VALUE_TYPE_I64, 10},
      {"10lUl", 0, VALUE_TYPE_U64, 10},
  };
  for (const auto& [text, base, type, value] : cases) {
    const value2 number = parsed(text, base);
    EXPECT_EQ(number.type, type) << text;
    EXPECT_EQ(value2_get_i64(&number), value) << text;
  }
}

TEST(Number, ReadsDecimalAndBinaryFloatingForms) {
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"0.5", 0.5},
      {".5", 0.5},
      {"-1e3", -1000},
      {"1.E+2f", 100},
      {"25e-2", 0.25},
      {"0x1.8p1", 3},
      {"0x10P-2", 4},
      {"0b1.01p2", 5},
      {"0x1." + std::string(400, '0') + "p0", 1},
      {"0x1p99999999999", HUGE_VAL},
  };
  for (const auto& [text, value] : cases) {
    const value2 number = parsed(text, 10);
    EXPECT_EQ(number.type, VALUE_TYPE_DOUBLE) << text;
    EXPECT_EQ(number.value.real, value) << text;
  }
}

TEST(Number, AFailureGivesZeroAndIsReportedOnRequest) {
  const struct {
    std::string text;
    int base;
    const char* report;
  } cases[] = {
      {"08", 10, "[08] invalid digit"},
      {"+5", 0, "[+5] invalid digit"},
      {"", 0, "[] invalid digit"},
      {"0.5", 0, "[0.5] exponent\n"},
      {"0x1.8", 0, "[0x1.8] exponent\n"},
      {"1e", 0, "[1e] exponent digits"},
      {"0x1p-", 0, "[0x1p-] exponent digits"},
      {std::string(1024, '1'), 0, "1] number too long"},
  };
  for (const auto& [text, base, report] : cases) {
    const output_capture log;
    const value2 number = parsed(text, base);
    EXPECT_EQ(number.type, VALUE_TYPE_U64) << text;
    EXPECT_EQ(number.value.u64, 0U) << text;
    EXPECT_EQ(log.text(), "");
    parsed(text, base, true);
    EXPECT_TRUE(contains(log.text(), report));
  }
}

TEST(Number, AnIntegerBeyond64BitsWrapsWithAReport) {
  const output_capture log;
  EXPECT_EQ(parsed("18446744073709551615", 0, true).value.u64, UINT64_MAX);
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(parsed("18446744073709551617", 0, true).value.i32, 1);
  EXPECT_TRUE(contains(log.text(), "[18446744073709551617] integer constant overflow"));
}

TEST(Number, TheSignedReadersKeepTheSignAtEveryMagnitude) {
  for (const int64_t value : {int64_t{-5}, int64_t{INT32_MIN}, int64_t{-3000000000}, int64_t{3000000000}, INT64_MIN}) {
    EXPECT_EQ(str_to_i64(std::to_string(value).c_str()), value);
    EXPECT_EQ(str_to_double(std::to_string(value).c_str()), static_cast<double>(value));
  }
}

TEST(Number, ADoubleIsCutTowardZeroAndHeldWithinTheRange) {
  EXPECT_EQ(str_to_i64("-2.9"), -2);
  EXPECT_EQ(str_to_i64("-1e30"), INT64_MIN);
  EXPECT_EQ(str_to_u64("1e19"), 10'000'000'000'000'000'000U);
  EXPECT_EQ(str_to_u64("1e30"), UINT64_MAX);
  EXPECT_EQ(str_hex_to_u64("0b00000000ff"), 0xb00000000ffU);
}

TEST(Value, IsNegatedWithinItsType) {
  const struct {
    value2 value;
    int answer;
    double negated;
  } cases[] = {
      {{VALUE_TYPE_I32, {.i32 = 5}}, 0, -5},
      {{VALUE_TYPE_I32, {.i32 = -5}}, VALUE2_WAS_NEGATIVE, 5},
      {{VALUE_TYPE_I32, {.i32 = INT32_MIN}}, VALUE2_WAS_NEGATIVE, INT32_MIN},
      {{VALUE_TYPE_U32, {.u32 = 1}}, 0, UINT32_MAX},
      {{VALUE_TYPE_DOUBLE, {.real = -0.5}}, VALUE2_WAS_NEGATIVE, 0.5},
      {{VALUE_TYPE_CHAR, {.i32 = 7}}, -1, -1},
  };
  for (auto [value, answer, negated] : cases) {
    EXPECT_EQ(value2_minus(&value), answer) << negated;
    EXPECT_EQ(value2_get_double(&value), negated);
  }
}
