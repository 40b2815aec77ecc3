#include "libpal/utils/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "libpal/utils/id_table.h"
#include "support/expect.h"
#include "support/process.h"

namespace {

/// A key and two bytes that tell equal keys apart, in a size that is no machine word.
using record = std::array<uint8_t, 3>;

int by_key(const void* a, const void* b, void* /*arg*/) { return cmp_pointees<uint8_t>(a, b); }

int sign(int order) { return (order > 0) - (order < 0); }

std::vector<std::vector<record>> unsorted_arrays() {
  std::mt19937 random{3};
  const std::function<size_t(size_t)> shapes[] = {
      [&](size_t) { return random(); }, [&](size_t) { return random() % 3; }, [](size_t) { return 7; },
      [](size_t i) { return i; },       [](size_t i) { return ~i; },          [](size_t i) { return ~i / 4; },
  };
  std::vector<std::vector<record>> arrays;
  for (const size_t n : {0, 1, 2, 9, 10, 11, 33, 100, 1500}) {
    for (const auto& key : shapes) {
      std::vector<record>& records = arrays.emplace_back(n);
      for (size_t i = 0; i < n; ++i) records[i] = {uint8_t(key(i)), uint8_t(i >> 8), uint8_t(i)};
    }
  }
  return arrays;
}

}  // namespace

TEST(Sort, EveryAlgorithmOrdersEveryShapeAndTimsortIsStable) {
  for (const std::vector<record>& input : unsorted_arrays()) {
    std::vector<record> stable = input;
    std::ranges::sort(stable);
    for (const int type : {PL_SORT_QUICK3, PL_SORT_QUICK, PL_SORT_TIM}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", " << input.size() << " records");
      std::vector<record> sorted = input;
      pl_qsort_r(type, sorted.data(), sorted.size(), sizeof(record), by_key, nullptr);
      ASSERT_TRUE(std::ranges::is_sorted(sorted, {}, [](const record& r) { return r[0]; }));
      if (type != PL_SORT_TIM) std::ranges::sort(sorted);
      ASSERT_EQ(sorted, stable);
    }
  }
}

TEST(Sort, AnUnknownAlgorithmIsLoggedAndReturns) {
  const output_capture log;
  uint8_t keys[] = {2, 1};
  pl_qsort_r(PL_SORT_NONE, keys, 2, 1, by_key, nullptr);
  pl_qsort_r(4, keys, 2, 1, by_key, nullptr);
  EXPECT_EQ(keys[0], 2);
  EXPECT_TRUE(contains(log.text(), "type=4 invalid type"));
}

TEST(Sort, ShorthandsFollowPointersToTheirTexts) {
  const char* texts[] = {"pear", "apple", "fig"};
  void* records[] = {&texts[0], &texts[1], &texts[2]};
  pl_sort_records(records, 3);
  EXPECT_EQ(std::to_array(records), (std::array<void*, 3>{&texts[1], &texts[2], &texts[0]}));
  pl_sort_ptrs(records, 3);
  EXPECT_TRUE(std::ranges::is_sorted(records));
  pl_sort_strs(texts, 3);
  EXPECT_EQ(std::string{texts[0]} + texts[1] + texts[2], "applefigpear");
}

TEST(Search, TellsOrderAndRepeats) {
  const struct {
    std::string chars;
    int order;
    bool distinct;
    const char* unique;
  } cases[] = {
      {"", PL_ORDER_EQUAL, true, ""},
      {"55", PL_ORDER_EQUAL, false, "5"},
      {"112223", PL_ORDER_ASCENDING, false, "123"},
      {"331", PL_ORDER_DESCENDING, false, "31"},
      {"132", PL_ORDER_NONE, true, "132"},
      {"131", PL_ORDER_NONE, false, "131"},
  };
  for (auto [chars, order, distinct, unique] : cases) {
    EXPECT_EQ(pl_sort_order(chars.data(), chars.size(), 1, cmp_pointees<char>), order) << chars;
    EXPECT_EQ(pl_all_distinct(chars.data(), chars.size(), 1, cmp_pointees<char>), distinct) << chars;
    chars.resize(pl_unique(chars.data(), chars.size(), 1, cmp_pointees<char>));
    EXPECT_EQ(chars, unique);
  }
}

TEST(Search, FindsExactlyTheKeysThatAreThere) {
  const int numbers[] = {-4, -2, 0, 2, 4, 6, 6};
  const pl_cmp_fn cmp = cmp2_val_get_find_proc(VALUE_TYPE_INT_REF);
  for (int key = -5; key <= 5; ++key) {
    const int index = key % 2 == 0 ? key / 2 + 2 : -1;
    EXPECT_EQ(pl_bsearch(cmp_operand(key), numbers, 7, sizeof(int), cmp), index) << key;
    EXPECT_EQ(pl_lfind(cmp_operand(key), numbers, 7, sizeof(int), cmp), index) << key;
  }
  EXPECT_EQ(pl_count_equal(cmp_operand(6), numbers, 7, sizeof(int), cmp), 2U);
}

TEST(Compare, EveryTypeOrdersItsOperandsBothWays) {
  const char* const texts[] = {"a", "z"};
  const signed char chars[] = {-100, 100};
  const int ints[] = {INT32_MIN, INT32_MAX};
  const uint64_t wide[] = {0xffffffff, 0x80000000'00000000};
  const void* const pointers[] = {cmp_operand(INTPTR_MAX), cmp_operand(INTPTR_MIN)};
  const struct {
    val_type by_value;
    const void* values[2];
    const void* addresses[2];
  } cases[] = {
      {VALUE_TYPE_STRING, {texts[0], texts[1]}, {texts, texts + 1}},
      {VALUE_TYPE_CHAR, {cmp_operand(chars[0]), cmp_operand(chars[1])}, {chars, chars + 1}},
      {VALUE_TYPE_INT, {cmp_operand(ints[0]), cmp_operand(ints[1])}, {ints, ints + 1}},
      {VALUE_TYPE_U64, {wide, wide + 1}, {wide, wide + 1}},
      {VALUE_TYPE_POINTER, {pointers[0], pointers[1]}, {pointers, pointers + 1}},
  };
  for (const auto& [by_value, values, addresses] : cases) {
    const auto by_address = static_cast<val_type>(by_value + 1);
    for (const auto& [a, b] : {std::pair{0, 1}, {1, 0}, {1, 1}}) {
      SCOPED_TRACE(by_value);
      EXPECT_EQ(sign(cmp_val_get_proc(by_value, false)(values[a], values[b])), a - b);
      EXPECT_EQ(cmp_val_get_proc(by_address, true)(addresses[a], addresses[b]), b - a);
      EXPECT_EQ(sign(cmp2_val_get_find_proc(by_address)(values[a], addresses[b])), a - b);
    }
  }
}

TEST(Compare, AnUnknownTypeOrModeHasNoComparator) {
  const output_capture log;
  EXPECT_EQ(cmp_val_get_proc(VALUE_TYPE_U32_REF, false), nullptr);
  EXPECT_EQ(cmp2_val_get_find_proc(VALUE_TYPE_STRING), nullptr);
  EXPECT_EQ(cmp_array_get_proc(0x10, nullptr, false), nullptr);
  EXPECT_EQ(cmp_array_get_proc(0x10, cmp_double, true), cmp_double);
  EXPECT_TRUE(contains(log.text(), "val_type=11 not support"));
  EXPECT_TRUE(contains(log.text(), "mode=0x10 not support"));
}

TEST(IdTable, FindsRowsInAnyPlaceAndNamesAnUnknownId) {
  pl_id_entry table[] = {{9, "nine"}, {1, "one"}, {0, nullptr}, {UINT32_MAX - 4, "minus five"}};
  EXPECT_STREQ(pl_id_table_name(1, table), "one");
  EXPECT_STREQ(pl_id_table_name(9, table), "nine");
  EXPECT_STREQ(pl_id_table_name(2, table), "unkown(2)");
  EXPECT_EQ(pl_id_table_find_str(std::string{"nine"}.c_str(), table, 4), 9);
  EXPECT_EQ(pl_id_table_find_str("ten", table, 4), -1);
  EXPECT_EQ(pl_id_table_set(3, table, 4, table), -1);
  EXPECT_EQ(pl_id_table_set(0, table, 4, table), 0);
  EXPECT_EQ(pl_id_table_find_ptr(table, table, 4), 0);

  pl_id_table_sort(table, 4);
  EXPECT_STREQ(static_cast<const char*>(table[0].ptr), "minus five");
  for (const pl_id_entry& row : table) EXPECT_EQ(pl_id_table_get_sorted(row.id, table, 4), row.ptr);
  EXPECT_STREQ(static_cast<const char*>(pl_id_table_get_sorted(10, table, 4)), "unkown(10)");
}
