#include "libpal/string/str_buf.h"

#include <gtest/gtest.h>

#include <string>

#include "libpal/memory/alloc.h"

TEST(StrBuf, GrowsFourFoldWhileSmallThenTwoFold) {
  const struct {
    size_t len;
    uint32_t cap;
  } cases[] = {{4095, 4096}, {4096, 16384}, {16383, 65536}, {65536, 131072}, {200000, 262144}};
  for (const auto& [len, cap] : cases) {
    const str_buf_ptr buf{str_buf_new()};
    const std::string text(len, 'x');
    ASSERT_EQ(str_buf_append_str(buf.get(), text.c_str()), 0);
    EXPECT_EQ(buf->cap, cap) << len;
    EXPECT_EQ(buf->data, text);
  }
}

TEST(StrBuf, RefusesASizeThatWouldWrapAndKeepsItsText) {
  const str_buf_ptr buf{str_buf_new()};
  str_buf_append_str(buf.get(), "kept");
  for (const size_t size : {size_t{UINT32_MAX - 2}, size_t{0x90000000}, SIZE_MAX}) {
    EXPECT_EQ(str_buf_append(buf.get(), "", size), -1) << size;
  }
  EXPECT_STREQ(str_buf_data(buf.get()), "kept");
}

TEST(StrBuf, EditsItsTail) {
  const str_buf_ptr buf{str_buf_new()};
  EXPECT_EQ(str_buf_del_last_chr(buf.get()), -1);
  str_buf_add_chr_not_exist_tail(buf.get(), '/');
  str_buf_add_chr_not_exist_tail(buf.get(), '/');
  EXPECT_EQ(str_buf_printf(buf.get(), "%s-%d", "ab", 42), 5);
  str_buf_del_last_chr(buf.get());
  EXPECT_STREQ(buf->data, "/ab-4");
  str_buf_drop_tail(buf.get(), 100);
  EXPECT_EQ(str_buf_data(buf.get()), nullptr);
}

TEST(StrBuf, AnEmptyBuilderIsTakenAsNullOrAsAnEmptyText) {
  EXPECT_EQ(str_buf_take(str_buf_new()), nullptr);
  EXPECT_STREQ(os_text{str_buf_take_str(str_buf_new())}.get(), "");
}
