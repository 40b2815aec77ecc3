#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libpal/basic/owner.h"
#include "libpal/comm/list.h"
#include "libpal/comm/vec.h"
#include "libpal/utils/sort.h"
#include "support/allocations.h"

namespace {

template <typename T>
auto make_vec(std::initializer_list<T> values) {
  pl_owner<pl_vec<T>, vec_ops<T>::destroy> v{vec_ops<T>::create(0)};
  for (const T value : values) vec_ops<T>::push(v.get(), value);
  return v;
}

/// Also checks that everything behind the elements is zero.
template <typename T>
std::vector<T> contents(const pl_vec<T>* v) {
  EXPECT_TRUE(std::all_of(v->end(), v->items + v->capacity + 1, [](T x) { return x == T{}; }));
  return std::vector<T>(v->begin(), v->end());
}

struct letter {
  char value;
  list_node node;
};

constexpr size_t NODE_OFFSET = offsetof(letter, node);

char value_of(void* record) { return record != nullptr ? static_cast<letter*>(record)->value : '-'; }

std::string spelled(const list_head* head) {
  EXPECT_EQ(list_check(head, nullptr), head);
  std::string text;
  for (void* record = list_top(head, NODE_OFFSET); record != nullptr; record = list_next(head, record, NODE_OFFSET)) {
    text += value_of(record);
  }
  return text;
}

}  // namespace

TEST(Vec, DoublesWhenFullAndStaysAsItWasWhenItCannot) {
  const auto v = make_vec<uint32_t>({1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(v->capacity, 8U);
  {
    const allocation_limit limit{0};
    EXPECT_EQ(vec_u32_insert(v.get(), 0, 9), -1);
  }
  EXPECT_EQ(vec_u32_insert(v.get(), 1, 9), 0);
  EXPECT_EQ(v->capacity, 16U);
  EXPECT_EQ(contents(v.get()), (std::vector<uint32_t>{1, 9, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(vec_u64_new(0x20000000), nullptr);
  EXPECT_EQ(vec_char_new(UINT32_MAX), nullptr);
}

TEST(Vec, EditsAndRefusesIndexesOutOfRange) {
  const struct {
    int (*edit)(vec_char*);
    int answer;
    const char* left;
  } cases[] = {
      {[](vec_char* v) { return vec_char_insert(v, 5, 'x'); }, 0, "abcbdx"},
      {[](vec_char* v) { return vec_char_insert(v, 6, 'x'); }, -1, "abcbd"},
      {[](vec_char* v) { return vec_char_insert(v, -1, 'x'); }, -1, "abcbd"},
      {[](vec_char* v) { return vec_char_remove_at(v, 0); }, 0, "bcbd"},
      {[](vec_char* v) { return vec_char_remove_at(v, -1); }, 0, "abcb"},
      {[](vec_char* v) { return vec_char_remove_at(v, -2); }, -1, "abcbd"},
      {[](vec_char* v) { return vec_char_remove_at(v, 5); }, -1, "abcbd"},
      {[](vec_char* v) { return vec_char_remove_range(v, 1, 2); }, 0, "abd"},
      {[](vec_char* v) { return vec_char_remove_range(v, 2, -1); }, 0, "ab"},
      {[](vec_char* v) { return vec_char_remove_range(v, 3, 100); }, 0, "abc"},
      {[](vec_char* v) { return vec_char_remove(v, 'b'); }, 1, "acbd"},
      {[](vec_char* v) { return vec_char_remove(v, 'x'); }, -1, "abcbd"},
      {[](vec_char* v) { return vec_char_clear(v), vec_char_remove_at(v, -1); }, 0, ""},
  };
  for (int row = 0; const auto& [edit, answer, left] : cases) {
    SCOPED_TRACE(row++);
    const auto v = make_vec({'a', 'b', 'c', 'b', 'd'});
    EXPECT_EQ(edit(v.get()), answer);
    const std::vector<char> chars = contents(v.get());
    EXPECT_EQ(std::string(chars.begin(), chars.end()), left);
  }
}

TEST(Vec, OrdersAndSearchesByTheWholeElement) {
  const auto check = []<typename T>(T low, T middle, T high) {
    using ops = vec_ops<T>;
    const auto v = make_vec({middle, high, low, middle});
    EXPECT_EQ(ops::count_of(v.get(), middle), 2U);
    EXPECT_EQ(ops::sort_order(v.get()), PL_ORDER_NONE);
    ops::sort(v.get(), true);
    ops::unique(v.get());
    EXPECT_EQ(contents(v.get()), (std::vector{high, middle, low}));
    ops::reverse(v.get());
    EXPECT_EQ(ops::sort_order(v.get()), PL_ORDER_ASCENDING);
    EXPECT_EQ(ops::bsearch(v.get(), high), 2);
    ops::remove(v.get(), middle);
    EXPECT_EQ(ops::bsearch(v.get(), middle), -1);
  };
  check(INT32_MIN, 0, INT32_MAX);
  check(uint16_t{1}, uint16_t{0x100}, uint16_t{0xffff});
  check(1U, 0x7fffffffU, 0xffffffffU);
  check(uint64_t{1}, uint64_t{0x1'00000001}, uint64_t{0xffffffff'00000001});
  char places[3];
  check(static_cast<void*>(places), static_cast<void*>(places + 1), static_cast<void*>(places + 2));
}

TEST(List, KeepsItsRingWholeThroughEveryChange) {
  letter a{'a'}, b{'b'}, c{'c'}, d{'d'}, e{'e'};
  list_head list, other;
  list_head_init(&list);
  list_head_init(&other);
  list_add_tail(&list, &b.node);
  list_add(&list, &a.node);
  list_append_list(&list, &other);
  EXPECT_EQ(spelled(&list), "ab");

  list_add_tail(&other, &c.node);
  list_add_tail(&other, &d.node);
  list_append_list(&list, &other);
  list_add(&other, &e.node);
  list_prepend_list(&list, &other);
  EXPECT_EQ(spelled(&list), "eabcd");
  EXPECT_TRUE(list_empty(&other));

  list_del_init(&b.node);
  list_replace(&d.node, &b.node);
  list_del_from(&list, &a.node);
  EXPECT_EQ(spelled(&list), "ecb");
  EXPECT_EQ(value_of(list_tail(&list, NODE_OFFSET)), 'b');
  for (const char expected : {'e', 'c', 'b', '-'}) EXPECT_EQ(value_of(list_pop(&list, NODE_OFFSET)), expected);

  list_replace(&list, &other);
  EXPECT_EQ(spelled(&other), "");
}

TEST(List, StopsTheProcessOnABrokenLinkOnlyWhenGivenAText) {
  list_node head, first, second;
  list_head_init(&head);
  EXPECT_DEATH(list_del_from(&head, &first), "!list_empty\\(h\\)");
  list_add_tail(&head, &first);
  list_add_tail(&head, &second);
  second.prev = &head;
  EXPECT_EQ(list_check(&head, nullptr), nullptr);
  EXPECT_DEATH(list_check(&head, "mine"), "mine: prev corrupt in node .* \\(1\\) of ");
}
