/*
 * Checks a write cache and a read cache by putting a recording backend behind each and comparing
 * the exact calls that reach it. The caches get a capacity, a user pointer and a callback; the
 * callback casts the pointer back to the backend, which logs size and offset before it answers.
 * Limits on the backend produce short writes, a full device or a damaged region. Because the cache
 * keeps the backend's address, a backend must stay in place while its cache is open.
 */
#include "libpal/vfile/cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"

namespace {

/// Each call's size and offset.
using call_list = std::vector<std::pair<size_t, uint64_t>>;

/// A file that appends whatever the offset, so that a byte sent twice shows.
struct sink {
  cache_pwrite_ptr open(uint32_t capacity) {
    const cache_pwrite_param param{capacity, this, [](void* user, const void* data, size_t size, uint64_t offset) {
                                     return static_cast<sink*>(user)->write(data, size, offset);
                                   }};
    return cache_pwrite_ptr{cache_pwrite_open(&param)};
  }

  ssize_t write(const void* data, size_t size, uint64_t offset) {
    // Logged before the outcome is known, so attempts that store nothing are in the list too.
    calls.emplace_back(size, offset);
    // With at most 3 bytes a call and room for 7, a run of 10 goes in as 3, 3 and 1. The next call
    // stores nothing and gets the answer for a full device.
    const size_t count = std::min({size, most_at_once, room - bytes.size()});
    bytes.append(static_cast<const char*>(data), count);
    return count > 0 ? static_cast<ssize_t>(count) : answer_when_full;
  }

  size_t most_at_once = SIZE_MAX;
  size_t room = SIZE_MAX;
  ssize_t answer_when_full = -1;
  std::string bytes;
  call_list calls;
};

ssize_t put(const cache_pwrite_ptr& cache, std::string_view bytes, uint64_t offset) {
  return cache_pwrite(cache.get(), bytes.data(), bytes.size(), offset);
}

struct source {
  // The default known size of 0 does not stand for an empty file: tests that leave it out still
  // read real bytes.
  source(size_t size, uint32_t capacity, uint64_t known_size = 0) : bytes(random_bytes(size)) {
    const cache_pread_param param{capacity, known_size, this, [](void* user, void* data, size_t length, uint64_t at) {
                                    return static_cast<source*>(user)->read(data, length, at);
                                  }};
    cache.reset(cache_pread_open(&param));
  }

  ssize_t read(void* data, size_t size, uint64_t offset) {
    calls.emplace_back(size, offset);
    // A request that reaches beyond the limit fails as a whole, even if its first bytes could be
    // read.
    if (offset + size > damaged_from) return -1;
    // The comparison is needed because copy throws for a position past the end. Within the text it
    // stops at the end by itself and returns the shorter count.
    return offset < bytes.size() ? bytes.copy(static_cast<char*>(data), size, offset) : 0;
  }

  /// Reads through the cache, and checks what it gets.
  ssize_t get(size_t size, uint64_t offset) {
    std::string got(size, '\0');
    const ssize_t count = cache_pread(cache.get(), got.data(), size, offset);
    if (count > 0) {
      // The expected part is cut only by the end of the data, so a short read in the middle fails
      // here as well.
      EXPECT_EQ(got.substr(0, count), bytes.substr(offset, size));
    }
    return count;
  }

  std::string bytes;
  uint64_t damaged_from = UINT64_MAX;
  call_list calls;
  cache_pread_ptr cache;
};

TEST(WriteCache, MergesOnlyWhatContinuesTheRunAndFits) {
  sink file;
  cache_pwrite_ptr cache = file.open(64);
  // An offset of 5 GiB does not fit in 32 bits, so a truncated offset would show in the calls.
  const uint64_t far = 5ULL << 30;
  // The first three join to 30 bytes, and 60 + 4 fill the capacity of 64 exactly. The byte at far
  // + 64 continues the run but no longer fits, 64 at 7 starts elsewhere, and 3 at 71 continues a
  // run that is already full.
  const call_list writes = {{10, 0}, {10, 10}, {10, 20}, {60, far}, {4, far + 60}, {1, far + 64}, {64, 7}, {3, 71}};
  for (const auto& [size, offset] : writes) EXPECT_EQ(put(cache, std::string(size, 'x'), offset), ssize_t(size));

  EXPECT_EQ(cache_pwrite_close(cache.release()), 0);
  EXPECT_EQ(file.calls, (call_list{{30, 0}, {64, far}, {1, far + 64}, {64, 7}, {3, 71}}));
}

TEST(WriteCache, FinishesShortWritesAndKeepsJustTheRestAfterAFailure) {
  // A backend that answers 0 must count as failed just like one that answers -1.
  for (const ssize_t answer_when_full : {-1, 0}) {
    sink file{.most_at_once = 3, .room = 7, .answer_when_full = answer_when_full};
    const cache_pwrite_ptr cache = file.open(64);
    put(cache, "0123456789", 100);

    EXPECT_EQ(cache_pwrite_fflush(cache.get()), -1);
    // These bytes do not continue the run, so the 3 still waiting would have to leave first. That
    // fails, and the new bytes are not taken.
    EXPECT_EQ(put(cache, "elsewhere", 0), -1);
    file.room = SIZE_MAX;
    // Returns the number of bytes written now. They go to 107, as 7 of the 10 bytes from 100 on
    // were stored before, and nothing is sent twice.
    EXPECT_EQ(cache_pwrite_fflush(cache.get()), 3);
    EXPECT_EQ(cache_pwrite_fflush(cache.get()), 0);
    EXPECT_EQ(file.bytes, "0123456789");
    EXPECT_EQ(file.calls.back(), (std::pair<size_t, uint64_t>{3, 107}));
  }
}

TEST(WriteCache, CloseReportsLostBytes) {
  sink file{.room = 1};
  cache_pwrite_ptr cache = file.open(64);
  put(cache, "ab", 0);
  // Release gives the cache up to the explicit close, so that the owner does not close it again.
  EXPECT_EQ(cache_pwrite_close(cache.release()), -1);
}

TEST(ReadCache, ServesASequenceFromWholeWindowsUpToAKnownSize) {
  source file{10240, 8192, 10240};
  EXPECT_EQ(file.get(4096, 0), 4096);
  EXPECT_EQ(file.get(3000, 4096), 3000);
  // The first window ends at 8192 and still gives 1096 bytes. The second is cut to the 2048 up to
  // the known size, which makes 3144. The next read, at 20000, is past that size and causes no
  // call.
  EXPECT_EQ(file.get(4096, 7096), 3144);
  EXPECT_EQ(file.get(4096, 20000), 0);
  EXPECT_EQ(file.get(8192, 1), 8192);
  EXPECT_EQ(file.calls, (call_list{{8192, 0}, {2048, 8192}, {8192, 1}}));
}

TEST(ReadCache, FetchesOnlyTheRequestAfterAJumpAndThenReachesFurther) {
  source file{4 << 20, 0};
  file.get(100, 0);
  for (uint64_t offset = 5000; offset < 5700; offset += 100) file.get(100, offset);
  // After the jump to 5000 just the 100 bytes asked for are fetched. As the reads go on in
  // sequence, the fetches grow fourfold: 400 bytes last until 5500, then 1600 follow.
  EXPECT_EQ(file.calls, (call_list{{2 << 20, 0}, {100, 5000}, {400, 5100}, {1600, 5500}}));
}

TEST(ReadCache, ForgetsItsWindowOnResetAndFindsWhatWasAppended) {
  source file{100, 1000};
  file.get(10, 0);
  file.bytes = random_bytes(100, 2);
  cache_pread_reset(file.cache.get());
  EXPECT_EQ(file.get(200, 10), 90);
  // This end must not be remembered, or the four bytes appended next would stay unseen.
  EXPECT_EQ(file.get(200, 100), 0);
  file.bytes += "more";
  EXPECT_EQ(file.get(200, 100), 4);
}

TEST(ReadCache, AFailureIsNeverAShortReadAndSparesWhatLiesBeforeTheDamage) {
  source file{1000, 100};
  file.damaged_from = 150;
  EXPECT_EQ(file.get(90, 0), 90);
  // Ten of the bytes are in the window, but fetching another 100 passes the damage at 150. The
  // result is -1, not a count of 10. The retry asks for less, ends at 110 and succeeds.
  EXPECT_EQ(file.get(20, 90), -1);
  EXPECT_EQ(file.get(20, 90), 20);
}

}  // namespace
