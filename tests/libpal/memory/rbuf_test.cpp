#include "libpal/memory/rbuf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/expect.h"
#include "support/process.h"

namespace {

void put(const rbuf_ptr& queue, std::string_view block) {
  ASSERT_EQ(rbuf_write(queue.get(), block.data(), block.size()), 0);
}

std::string take(const rbuf_ptr& queue, rbuf_read_mode mode, size_t room, int timeout_ms = 0) {
  std::string bytes(room, '\0');
  bytes.resize(std::max(0, rbuf_read_imp(queue.get(), bytes.data(), room, mode, timeout_ms)));
  return bytes;
}

rbuf_stat stat_of(const rbuf_ptr& queue) {
  rbuf_stat stat{};
  rbuf_get_stat(queue.get(), &stat);
  return stat;
}

/// Four writers send numbered blocks to two readers. Answers how often each number arrived.
std::vector<int> exchange_blocks(const rbuf_ptr& queue, uint32_t count, bool writers_wait) {
  std::atomic<uint32_t> next{0};
  std::atomic<bool> writing{true};
  std::vector<std::atomic<int>> arrivals(count);
  const auto write_blocks = [&] {
    for (uint32_t n = next++; n < count; n = next++) {
      EXPECT_EQ(writers_wait ? rbuf_write_wait(queue.get(), &n, sizeof n, -1) : rbuf_write(queue.get(), &n, sizeof n),
                0);
    }
  };
  const auto read_blocks = [&] {
    uint32_t numbers[3];
    while (writing || !rbuf_is_empty(queue.get())) {
      const int got = rbuf_read_batch_wait(queue.get(), numbers, sizeof numbers, 10);
      for (size_t i = 0; i < got / sizeof(uint32_t); ++i) ++arrivals.at(numbers[i]);
    }
  };
  std::thread readers[] = {std::thread{read_blocks}, std::thread{read_blocks}};
  std::thread writers[4];
  for (std::thread& writer : writers) writer = std::thread{write_blocks};
  for (std::thread& writer : writers) writer.join();
  writing = false;
  for (std::thread& reader : readers) reader.join();
  return {arrivals.begin(), arrivals.end()};
}

}  // namespace

TEST(Rbuf, RefusesSizesThatCannotWork) {
  const output_capture log;
  EXPECT_EQ(rbuf_init(2, 100), nullptr);
  EXPECT_EQ(rbuf_init(100, 2), nullptr);
  EXPECT_EQ(rbuf_init(100, 60), nullptr);
  EXPECT_TRUE(contains(log.text(), "MaxQueueSize=1 <2 error\n"));

  const rbuf_ptr queue{rbuf_init(100, 8)};
  char bytes[10] = {};
  EXPECT_EQ(rbuf_write(queue.get(), bytes, 0), -1);
  EXPECT_EQ(rbuf_alloc_lock(queue.get(), 9), nullptr);
  put(queue, "12345678");
  EXPECT_EQ(rbuf_read(queue.get(), bytes, 9), -1);
  EXPECT_EQ(rbuf_read_one(queue.get(), bytes, 7), -1);
  EXPECT_EQ(rbuf_read(queue.get(), bytes, 10), 10);
}

TEST(Rbuf, IsFullExactlyWhenTheNextWriteDropsTheOldestBlock) {
  const rbuf_ptr queue{rbuf_init(0x100000, 1472)};
  for (int n = 0; n < 711; ++n) {
    ASSERT_FALSE(rbuf_is_full(queue.get())) << n;
    put(queue, "block " + std::to_string(n));
  }
  EXPECT_TRUE(rbuf_is_full(queue.get()));
  EXPECT_EQ(rbuf_write_wait(queue.get(), "x", 1, 5), -2);
  EXPECT_FALSE(rbuf_has_drop(queue.get()));

  put(queue, "one too many");
  EXPECT_EQ(stat_of(queue).drop_count, 1U);
  EXPECT_EQ(stat_of(queue).drop_byte, 7U);
  EXPECT_EQ(take(queue, RBUF_READ_ONE, 1472), "block 1");

  static int seen = 0;
  EXPECT_EQ(rbuf_read_cb(queue.get(), [](const void*, size_t) { ++seen; }), 0);
  EXPECT_EQ(seen, 710);
  EXPECT_EQ(rbuf_get_used(queue.get()), 0U);
  EXPECT_EQ(take(queue, RBUF_READ_ONE, 1472, 5), "");
}

TEST(Rbuf, ReadsAsManyBlocksAsAreSureToFit) {
  const rbuf_ptr queue{rbuf_init(100, 4)};
  for (const char* block : {"a", "bb", "ccc", "d", "ee", "f"}) put(queue, block);
  EXPECT_EQ(take(queue, RBUF_READ_BATCH, 6), "abb");

  const std::string slots = take(queue, RBUF_READ_SLOTS, 13);
  rbuf_batch batch{.data = reinterpret_cast<const uint8_t*>(slots.data()), .len = slots.size()};
  std::vector<std::string> blocks;
  size_t size = 0;
  while (const uint8_t* block = rbuf_batch_next(&batch, &size)) blocks.emplace_back(block, block + size);
  EXPECT_EQ(blocks, (std::vector<std::string>{"ccc", "d"}));
  batch = {.data = batch.data, .len = 4};
  EXPECT_EQ(rbuf_batch_next(&batch, &size), nullptr);
  EXPECT_EQ(stat_of(queue).read_count, 2U);

  rbuf_clear(queue.get());
  EXPECT_TRUE(rbuf_is_empty(queue.get()));
  EXPECT_EQ(stat_of(queue).write_count, 0U);
}

TEST(Rbuf, ABlockWrittenInPlaceIsCountedAndWakesAReader) {
  constexpr size_t SIZE = 70000;  // Its length needs four bytes.
  const rbuf_ptr queue{rbuf_init(3 * SIZE, SIZE)};
  std::thread reader{[&] { EXPECT_TRUE(take(queue, RBUF_READ_ONE, SIZE, 10000) == std::string(SIZE, 'x')); }};
  for (int n = 0; n < 2; ++n) {
    std::memset(rbuf_alloc_lock(queue.get(), SIZE), 'x', SIZE);
    rbuf_unlock(queue.get());
  }
  reader.join();
  EXPECT_EQ(rbuf_get_used(queue.get()), SIZE);
  const rbuf_stat stat = stat_of(queue);
  EXPECT_EQ(stat.write_count, 2U);
  EXPECT_EQ(stat.write_byte, 2 * SIZE);
  EXPECT_EQ(stat.read_byte, SIZE);
}

TEST(Rbuf, ConcurrentWritersAndReadersAccountForEveryBlock) {
  constexpr uint32_t COUNT = 20000;
  for (const bool writers_wait : {false, true}) {
    const rbuf_ptr queue{rbuf_init(100, sizeof(uint32_t))};
    const std::vector<int> arrivals = exchange_blocks(queue, COUNT, writers_wait);
    const rbuf_stat stat = stat_of(queue);
    EXPECT_EQ(std::ranges::max(arrivals), 1);
    EXPECT_EQ(static_cast<uint64_t>(std::ranges::count(arrivals, 0)), stat.drop_count);
    EXPECT_EQ(stat.write_count, COUNT);
    EXPECT_EQ(stat.write_byte, stat.read_byte + stat.drop_byte);
    EXPECT_TRUE(!writers_wait || stat.drop_count == 0);
  }
}
