#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "libpal/memory/lbuf.h"
#include "libpal/memory/mem_array.h"
#include "libpal/memory/mem_buf.h"
#include "libpal/memory/mem_facts.h"
#include "libpal/memory/mem_mgr.h"
#include "libpal/memory/mem_pack.h"
#include "support/expect.h"
#include "support/process.h"

using namespace std::string_view_literals;

namespace {

char items[64];

void on_four_threads(const std::function<void(int)>& work) {
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(work, i);
}

}  // namespace

TEST(MemArray, KeepsOrderAndCanRefuseDuplicates) {
  mem_array array{};
  array.flags = MEM_ARRAY_F_UNIQUE;
  ASSERT_EQ(mem_array_init(&array), 0);
  int index = -1;
  for (const int i : {0, 1, 2, 3, 4, 1}) EXPECT_EQ(mem_array_add(&array, items + i, &index), 0);
  EXPECT_EQ(index, 1);

  void* removed = nullptr;
  EXPECT_EQ(mem_array_remove_at(&array, -1, &removed), 0);
  EXPECT_EQ(removed, items + 4);
  EXPECT_EQ(mem_array_remove(&array, items + 2), 2);
  EXPECT_EQ(mem_array_remove_first(&array, 1), 0);
  EXPECT_EQ(mem_array_set(&array, 0, items + 9), 0);
  EXPECT_EQ(mem_array_set(&array, 2, items + 9), -1);
  EXPECT_EQ(std::vector(array.begin(), array.end()), (std::vector<void*>{items + 9, items + 3}));
  EXPECT_EQ(mem_array_get(&array, 2), nullptr);
  EXPECT_EQ(mem_array_get(&array, -1), nullptr);
  mem_array_fini(&array);
}

TEST(MemArray, HasANullBehindItsLastItemAlsoWhenFull) {
  mem_array array{};
  ASSERT_EQ(mem_array_init(&array), 0);
  for (const uint32_t capacity : {16, 21}) {
    EXPECT_EQ(mem_array_reserve(&array, capacity), 0);
    while (array.count < capacity) mem_array_add(&array, items);
    EXPECT_EQ(array.capacity, capacity);
    EXPECT_EQ(array.items[capacity], nullptr);
  }
  EXPECT_EQ(mem_array_reserve(&array, 4), 0);
  EXPECT_EQ(mem_array_reserve(&array, 0x40000001), -1);
  EXPECT_EQ(array.capacity, 21U);
  mem_array_fini(&array);
}

TEST(MemSlots, IndexesStayValidAndTheLowestFreeOneIsReused) {
  mem_slots slots{};
  ASSERT_EQ(mem_slots_init(&slots), 0);
  for (int i = 0; i < 17; ++i) mem_slots_add(&slots, items + i);
  EXPECT_EQ(slots.capacity, 32U);

  void* taken = nullptr;
  EXPECT_EQ(mem_slots_remove(&slots, items + 16), 0);
  EXPECT_EQ(mem_slots_remove(&slots, items + 16), -1);
  EXPECT_EQ(mem_slots_take(&slots, 3, &taken), 0);
  EXPECT_EQ(taken, items + 3);
  EXPECT_EQ(mem_slots_take(&slots, 17), -1);
  EXPECT_EQ(slots.count, 17U);
  EXPECT_EQ(mem_slots_get(&slots, 4), items + 4);

  for (const int expected : {3, 16, 17}) {
    int index = -1;
    EXPECT_EQ(mem_slots_add(&slots, items + 40, &index), 0);
    EXPECT_EQ(index, expected);
  }
  mem_slots_fini(&slots);
}

TEST(MemSlots, WithItsLockNoTwoThreadsGetOneSlot) {
  mem_slots slots{};
  slots.lock_enabled = true;
  ASSERT_EQ(mem_slots_init(&slots), 0);
  on_four_threads([&slots](int thread) {
    for (int i = 0; i < 5000; ++i) {
      int index = -1;
      void* taken = nullptr;
      mem_slots_add(&slots, items + thread, &index);
      mem_slots_take(&slots, index, &taken);
      ASSERT_EQ(taken, items + thread);
    }
  });
  mem_slots_fini(&slots);
}

TEST(MemBuf, GrowsInWholePagesAndTerminatesItsData) {
  mem_buf buf{};
  std::string all;
  for (const auto& [size, capacity] : {std::pair{10, 4096U}, {4085, 4096U}, {1, 12288U}, {9000, 28672U}}) {
    const std::string more(size, static_cast<char>('a' + size % 26));
    ASSERT_EQ(mem_buf_append(&buf, more.data(), more.size()), 0);
    EXPECT_EQ(buf.capacity, capacity);
    EXPECT_EQ(reinterpret_cast<char*>(buf.data), all += more);
  }
  mem_buf_clear(&buf);
  EXPECT_EQ(buf.data[0], 0);
  mem_buf_fini(&buf);
}

TEST(MemBuf, RefusesASizeThatWouldWrapAndKeepsItsData) {
  mem_buf buf{};
  mem_buf_append(&buf, "kept", 4);
  for (const size_t size : {size_t{0x80000000}, size_t{UINT32_MAX - 4}, SIZE_MAX}) {
    EXPECT_EQ(mem_buf_append(&buf, "", size), -1) << size;
  }
  EXPECT_EQ(mem_buf_set_len(&buf, UINT32_MAX - 4), -1);
  EXPECT_EQ(buf.len, 4U);
  EXPECT_STREQ(reinterpret_cast<char*>(buf.data), "kept");
  mem_buf_fini(&buf);
}

TEST(MemPack, WhatDoesNotFitIsRefusedOrCut) {
  const struct {
    size_t size;
    int strict;
    std::string_view cut;
  } cases[] = {{16, 12, "first\0other\0"sv},
               {12, 12, "first\0other\0"sv},
               {8, -1, "first\0o\0"sv},
               {6, -1, "first\0"sv},
               {0, -1, ""}};
  constexpr mem_piece PIECES[] = {{"fir", 3}, {nullptr, 0}, {"st\0other", 9}};
  for (const auto& [size, strict, cut] : cases) {
    std::vector<char> buf(size);
    EXPECT_EQ(mem_cat_strs(buf.data(), size, "first", "other", nullptr), strict);
    EXPECT_EQ(mem_cat_vec(buf.data(), size, PIECES, 3), strict);
    EXPECT_EQ(std::string_view(buf.data(), mem_cat_strs2(buf.data(), size, "first", "other", nullptr)), cut);
    std::ranges::fill(buf, '?');
    EXPECT_EQ(std::string_view(buf.data(), mem_cat_vec2(buf.data(), size, PIECES, 3)), cut);
  }
}

TEST(MemPack, ReadsAndWritesIntegersInEitherOrderAtOddOffsets) {
  constexpr bool TO_BIG = std::endian::native != std::endian::big;
  std::array<uint8_t, 9> bytes{0, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(mem_get16(bytes.data(), 1, TO_BIG), 0x0102);
  EXPECT_EQ(mem_get32(bytes.data(), 1, !TO_BIG), 0x04030201U);
  EXPECT_EQ(mem_get64(bytes.data(), 1, TO_BIG), 0x0102030405060708U);
  mem_put32(bytes.data(), 3, 0x0a0b0c0d, TO_BIG);
  EXPECT_EQ(bytes, (std::array<uint8_t, 9>{0, 1, 2, 10, 11, 12, 13, 7, 8}));
}

TEST(MemFacts, AreReadFromTheSystem) {
  EXPECT_EQ(mem_init(), 0);
  EXPECT_EQ(1L << g_mem_facts.page_shift, getpagesize());
  EXPECT_EQ(g_mem_facts.physical_size / g_mem_facts.page_size, static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)));
}

TEST(Lbuf, TheHolderOfTheLockCanAllocateWalkAndRelease) {
  const lbuf_ptr lb{lbuf_init(nullptr)};
  lbuf_lock(lb.get());
  const std::vector<char*> made{lbuf_strdup(lb.get(), "one"), lbuf_strndup(lb.get(), "twofold", 3),
                                lbuf_asprintf(lb.get(), "%d", 3)};
  EXPECT_TRUE(lbuf_owns(lb.get(), made[1]));
  EXPECT_FALSE(lbuf_owns(lb.get(), made[1] + 1));

  std::string walked;
  lbuf_iter iter;
  lbuf_iter_init(&iter, lb.get());
  while (void* const block = lbuf_iter_next(&iter)) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0U);
    walked += static_cast<char*>(block);
    lbuf_free(lb.get(), block);
  }
  lbuf_unlock(lb.get());
  EXPECT_EQ(walked, "onetwo3");
  EXPECT_EQ(lbuf_count(lb.get()), 0U);
}

TEST(Lbuf, ReallocationMovesABlockOnlyToEnlargeIt) {
  const lbuf_ptr lb{lbuf_init(nullptr)};
  void* const block = lbuf_strdup(lb.get(), "123456789");
  EXPECT_EQ(lbuf_realloc(lb.get(), block, 5), block);
  EXPECT_EQ(lbuf_realloc(lb.get(), block, SIZE_MAX), nullptr);
  void* const larger = lbuf_realloc(lb.get(), block, 20);
  EXPECT_STREQ(static_cast<char*>(larger), "123456789");
  EXPECT_EQ(lbuf_count(lb.get()), 1U);
  EXPECT_EQ(lbuf_realloc(lb.get(), larger, 0), nullptr);
  EXPECT_EQ(lbuf_count(lb.get()), 0U);
}

TEST(Lbuf, CallsBackOnceForEveryBlockOfEveryThread) {
  std::atomic<int> live = 0;
  const lbuf_opts opts{
      .name = "items",
      .init_cb = [](void*, void* count) { ++*static_cast<std::atomic<int>*>(count); },
      .free_cb = [](void*, void* count) { --*static_cast<std::atomic<int>*>(count); },
      .user_data = &live,
      .item_size = sizeof(uint64_t),
  };
  const lbuf_ptr lb{lbuf_init(&opts)};
  on_four_threads([&lb](int /*thread*/) {
    for (int i = 0; i < 1000; ++i) {
      lbuf_free(lb.get(), lbuf_slab_malloc(lb.get()));
      ASSERT_EQ(*static_cast<uint64_t*>(lbuf_slab_malloc0(lb.get())), 0U);
    }
  });
  EXPECT_EQ(live, 4000);
  EXPECT_EQ(lbuf_count(lb.get()), 4000U);
  lbuf_clear(lb.get());
  EXPECT_EQ(live, 0);
}

TEST(MemManager, ASlabNeedsAnItemSize) {
  const output_capture log;
  const mem_slab_ptr slab{mem_slab_mgr_init(0, "none", 0)};
  EXPECT_EQ(mem_slab_malloc(slab.get()), nullptr);
  EXPECT_TRUE(contains(log.text(), "expr[B->item_size != 0]: assert failed"));
}
