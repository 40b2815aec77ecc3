#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "libpal/comm/avl.h"
#include "libpal/comm/dict.h"
#include "libpal/memory/alloc.h"
#include "support/allocations.h"
#include "support/process.h"

namespace {

using text_pairs = std::vector<std::pair<std::string, std::string>>;

const char* as_text(const void* value) { return static_cast<const char*>(value); }

text_pairs sorted_contents(const dict* d) {
  text_pairs pairs;
  const char* key = nullptr;
  void* value = nullptr;
  for (int at = 0; (at = dict_next(d, at, &key, &value)) >= 0;) pairs.emplace_back(key, as_text(value));
  EXPECT_EQ(key, nullptr);
  std::ranges::sort(pairs);
  return pairs;
}

text_pairs walk(const avl* tree, bool descending) {
  text_pairs pairs;
  avl_iter iter;
  for (avl_iter_init(&iter, tree, descending); iter.node != nullptr; avl_iter_next(&iter)) {
    pairs.emplace_back(as_text(iter.key), as_text(iter.value));
  }
  return pairs;
}

/// Keys of many lengths, the empty one among them.
std::string random_key(std::mt19937& random) {
  const unsigned number = random() % 300;
  return number == 0 ? "" : std::string(number % 7, 'k') + std::to_string(number);
}

constexpr avl_opts COPYING_TREE{.flags = AVL_F_KEY_COPY | AVL_F_VAL_COPY};
constexpr uint32_t COPYING_DICT = DICT_F_KEY_COPY | DICT_F_VAL_COPY;

}  // namespace

TEST(Dict, AgreesWithAStandardMapOverARandomRun) {
  const dict_ptr d{dict_new(COPYING_DICT)};
  std::map<std::string, std::string> model;
  std::mt19937 random{1};
  for (int step = 0; step < 5000; ++step) {
    const std::string key = random_key(random);
    ASSERT_STREQ(as_text(dict_get(d.get(), key.c_str(), nullptr)), model.contains(key) ? model[key].c_str() : nullptr);
    if (random() % 2 == 0) {
      ASSERT_EQ(dict_set(d.get(), key.c_str(), (model[key] = std::to_string(step)).c_str()), 0);
    } else {
      ASSERT_EQ(dict_del(d.get(), key.c_str()), model.erase(key) == 1 ? 0 : -1);
    }
    ASSERT_EQ(dict_count(d.get()), model.size());
  }
  EXPECT_EQ(sorted_contents(d.get()), text_pairs(model.begin(), model.end()));
}

TEST(Dict, GrowsWithItsEntriesButNotWithItsTombstones) {
  const dict_ptr d{dict_new(DICT_F_KEY_COPY)};
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(dict_set(d.get(), std::to_string(i).c_str(), nullptr), 0);
    ASSERT_EQ(dict_del(d.get(), std::to_string(i).c_str()), 0);
    ASSERT_LT(d->fill, 8U);
  }
  EXPECT_EQ(d->size, 8U);
  for (const char* const key : {"a", "b", "c", "d", "e", "f", "g"}) dict_set(d.get(), key, nullptr);
  EXPECT_GT(d->size, 8U);
}

TEST(Dict, AKeyCanBeSetToItsOwnValue) {
  for (const uint32_t flags : {DICT_F_VAL_COPY, DICT_F_VAL_FREE}) {
    const dict_ptr d{dict_new(flags)};
    dict_set(d.get(), "key", flags == DICT_F_VAL_FREE ? os_strdup("value") : "value");
    EXPECT_EQ(dict_set(d.get(), "key", dict_get(d.get(), "key", nullptr)), 0);
    EXPECT_STREQ(as_text(dict_get(d.get(), "key", nullptr)), "value");
  }
}

TEST(Dict, SaysHowFarItGotWithoutMemory) {
  // The sixth entry takes a copy of the value, one of the key, and a larger table.
  for (const auto& [allowed, answer] : {std::pair{0, -1}, {1, -1}, {2, 1}, {3, 0}}) {
    const dict_ptr d{dict_new(COPYING_DICT)};
    for (const char* const key : {"a", "b", "c", "d", "e"}) dict_set(d.get(), key, key);
    const allocation_limit limit(allowed);
    EXPECT_EQ(dict_set(d.get(), "f", "f"), answer);
    EXPECT_EQ(sorted_contents(d.get()).size(), answer < 0 ? 5U : 6U);
    EXPECT_EQ(d->size, answer == 0 ? 32U : 8U);
  }

  // A value that cannot be copied leaves the one it was to replace.
  const dict_ptr d{dict_new(COPYING_DICT)};
  dict_set(d.get(), "a", "old");
  const allocation_limit limit(0);
  EXPECT_EQ(dict_set(d.get(), "a", "new"), -1);
  EXPECT_STREQ(as_text(dict_get(d.get(), "a", nullptr)), "old");
}

TEST(Dict, TellsANullValueFromAnAbsentKey) {
  const dict_ptr d{dict_new(DICT_F_VAL_COPY)};
  dict_set(d.get(), "", nullptr);
  int fallback = 0;
  EXPECT_EQ(dict_get(d.get(), "", &fallback), nullptr);
  EXPECT_EQ(dict_get(d.get(), "absent", &fallback), &fallback);
  EXPECT_EQ(dict_get(nullptr, "", &fallback), &fallback);

  const output_capture dump;
  dict_dump(d.get(), stderr);
  EXPECT_EQ(dump.text(), "[rank=1] : UNDEF\n");
}

TEST(Dict, ListsAllItsKeysOrNone) {
  const dict_ptr d{dict_new(0)};
  for (const char* const key : {"a", "b", "c"}) dict_set(d.get(), key, nullptr);
  dict_key_node* node = nullptr;
  {
    const allocation_limit limit{3};
    EXPECT_EQ(dict_get_key_list(d.get(), &node), -1);
    EXPECT_EQ(node, nullptr);
  }
  ASSERT_EQ(dict_get_key_list(d.get(), &node), 0);
  std::string keys;
  for (; node != nullptr; os_free(std::exchange(node, node->next))) keys += os_text{node->key}.get();
  std::ranges::sort(keys);
  EXPECT_EQ(keys, "abc");
}

TEST(Avl, StaysBalancedAndAgreesWithAStandardMapOverARandomRun) {
  const avl_ptr tree{avl_new(&COPYING_TREE)};
  std::map<std::string, std::string> model;
  std::mt19937 random{2};
  for (int step = 0; step < 5000; ++step) {
    const std::string key = random_key(random);
    const bool present = model.contains(key);
    ASSERT_STREQ(as_text(avl_get(tree.get(), key.c_str())), present ? model[key].c_str() : nullptr);
    if (random() % 2 == 0) {
      ASSERT_EQ(avl_set(tree.get(), key.c_str(), (model[key] = std::to_string(step)).c_str()), !present);
    } else {
      ASSERT_EQ(avl_del(tree.get(), key.c_str()), model.erase(key) == 1);
    }
    ASSERT_EQ(avl_check(tree.get()), !model.empty()) << step;
  }
  EXPECT_EQ(avl_count(tree.get()), model.size());
  EXPECT_EQ(walk(tree.get(), false), text_pairs(model.begin(), model.end()));
  EXPECT_EQ(walk(tree.get(), true), text_pairs(model.rbegin(), model.rend()));
}

TEST(Avl, OrdersPlainKeysAsUnsignedWords) {
  const avl_ptr tree{avl_new(nullptr)};
  EXPECT_EQ(avl_first(tree.get()), nullptr);
  for (const intptr_t key : {INTPTR_MIN, intptr_t{-1}, intptr_t{7}, INTPTR_MAX}) {
    EXPECT_TRUE(avl_set(tree.get(), cmp_operand(key), nullptr));
  }
  EXPECT_EQ(avl_first(tree.get())->key, cmp_operand(7));

  const_cast<avl_node*>(avl_get_node(tree.get(), cmp_operand(7)))->balance ^= 1;
  EXPECT_FALSE(avl_check(tree.get()));
}

TEST(Avl, AnEntryCanBeSetToItsOwnKeyAndValue) {
  const avl_ptr tree{avl_new(&COPYING_TREE)};
  avl_set(tree.get(), "key", "value");
  const avl_node* const node = avl_first(tree.get());
  EXPECT_FALSE(avl_set(tree.get(), node->key, node->value));
  EXPECT_EQ(walk(tree.get(), false), (text_pairs{{"key", "value"}}));
}

TEST(Avl, ReleasesAValueThatIsReplacedOrDeletedAndNoOther) {
  static std::string released;
  const avl_opts opts{.flags = AVL_F_KEY_TEXT | AVL_F_VAL_FREE_FN,
                      .free_fn = [](void* value) { released += as_text(value); }};
  avl_ptr tree{avl_new(&opts)};
  avl_set(tree.get(), "a", "1");
  avl_set(tree.get(), "b", "2");
  avl_set(tree.get(), "a", avl_get(tree.get(), "a"));
  avl_set(tree.get(), "a", "3");
  avl_del(tree.get(), std::string{"b"}.c_str());
  tree.reset();
  EXPECT_EQ(released, "12");
}

TEST(Avl, IsUnchangedWhenMemoryRunsOut) {
  const avl_ptr tree{avl_new(&COPYING_TREE)};
  avl_set(tree.get(), "old", "kept");
  for (const auto& [key, allowed] : {std::pair{"new", 0}, {"new", 1}, {"new", 2}, {"old", 0}, {"old", 1}}) {
    const allocation_limit limit(allowed);
    EXPECT_FALSE(avl_set(tree.get(), key, "lost"));
    EXPECT_EQ(walk(tree.get(), false), (text_pairs{{"old", "kept"}}));
    EXPECT_TRUE(avl_check(tree.get()));
  }
}
