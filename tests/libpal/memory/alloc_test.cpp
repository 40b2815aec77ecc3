#include "libpal/memory/alloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "libpal/memory/safe_alloc.h"
#include "libpal/string/str_buf.h"
#include "support/expect.h"
#include "support/process.h"

TEST(Alloc, AlignedBlocksAreZeroedAndCanBeFreed) {
  for (const size_t align : {1, 4, 64, 4096}) {
    const pl_owner<char, os_free_align> block{static_cast<char*>(os_calloc_align(100, align))};
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % align, 0U);
    EXPECT_EQ(std::count(block.get(), block.get() + 100, '\0'), 100);
  }
}

TEST(Alloc, SizesThatWrapAreRefused) {
  EXPECT_EQ(os_calloc(0x10000, 0x10001), nullptr);
  EXPECT_EQ(os_malloc_align(SIZE_MAX - 8, 64), nullptr);
  EXPECT_EQ(os_alloc_array<uint64_t>(SIZE_MAX / 4), nullptr);
}

TEST(Alloc, CopiesAreBoundedAndTerminated) {
  const char unterminated[] = {'a', 'b', 'c'};
  EXPECT_STREQ(os_text{os_strndup(unterminated, 3)}.get(), "abc");
  EXPECT_STREQ(os_text{os_strndup("ab", 5)}.get(), "ab");
  EXPECT_EQ(os_strdup(nullptr), nullptr);
}

TEST(Alloc, FailuresOfTheHooksAreAnsweredAndDoNotEndTheProcess) {
  const auto [status, log] = run_forked([] {
    const str_buf_ptr buf{str_buf_new()};
    pl_malloc_init([](size_t) -> void* { return nullptr; }, [](void*, size_t) -> void* { return nullptr; }, std::free);
    char* text = nullptr;
    const bool refused = !safe_malloc(8) && !safe_calloc(2, 4) && !safe_realloc(nullptr, 8) && !safe_strdup(nullptr) &&
                         safe_asprintf(&text, "x") == -1 && str_buf_printf(buf.get(), "x") == -1 && !str_buf_new();
    return refused ? 42 : 0;
  });
  EXPECT_EQ(status, 42);
  EXPECT_TRUE(contains(log, "Failed to calloc 2-4 bytes of memory: "));
}
