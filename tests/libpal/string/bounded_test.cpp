/*
 * Compares two forms of bounded copying, appending and printing, one that refuses a text that does
 * not fit and one that cuts it. They share one function type, so a single table drives them from
 * the same starting buffer. Overflow logging and an unterminated buffer are tested apart.
 */
#include "libpal/string/bounded.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/expect.h"
#include "support/process.h"

TEST(BoundedText, StrictFormsLeaveNothingCutAndTheirTwinsCut) {
  using routine = int (*)(char*, size_t, const char*);
  const routine print = [](char* dest, size_t size, const char* src) { return str_sprintf_s(dest, size, "%s", src); };
  const routine print2 = [](char* dest, size_t size, const char* src) { return str_sprintf_s2(dest, size, "%s", src); };
  const routine add = [](char* dest, size_t size, const char* src) { return strcat_printf(dest, size, "%s", src); };
  const routine add2 = [](char* dest, size_t size, const char* src) { return strcat_printf2(dest, size, "%s", src); };
  // Each starts from "ab" in six bytes.
  const struct {
    routine call;
    const char* src;
    int answer;
    const char* result;
  } cases[] = {
      {str_safecopy, "12345", 0, "12345"},
      {str_safecopy, "123456", ERANGE, ""},
      {str_safecopy2, "123456", 0, "12345"},
      {str_safecat, "123", 0, "ab123"},
      {str_safecat, "1234", ERANGE, ""},
      {str_safecat2, "1234", 0, "ab123"},
      {print, "12345", 5, "12345"},
      {print, "123456", 6, ""},
      {print2, "123456", 5, "12345"},
      {add, "123", 5, "ab123"},
      {add, "1234", 6, "ab"},
      {add2, "1234", 5, "ab123"},
  };
  for (const auto& row : cases) {
    std::vector<char> buf{'a', 'b', '\0', 'x', 'x', 'x'};
    EXPECT_EQ(row.call(buf.data(), buf.size(), row.src), row.answer) << "row " << &row - cases;
    EXPECT_STREQ(buf.data(), row.result) << "row " << &row - cases;
  }
}

TEST(BoundedText, AnOverflowIsLoggedWithTheSizeNeeded) {
  const output_capture log;
  char buf[6] = "abc";
  // 3 + 4 characters and the terminator make 8; the logged head leaves out the line break.
  str_safecat(buf, sizeof buf, "d\r\nf");
  EXPECT_TRUE(contains(log.text(), "need_size=8 buf_size=6 head=[df]\n"));
}

TEST(BoundedText, ATextWithoutItsEndIsNeverAppendedTo) {
  char buf[] = {'a', 'b'};
  EXPECT_EQ(strcat_printf(buf, sizeof buf, "c"), -1);
  // The call ends the process, hence the fork; a status above 128 stands for a signal.
  const auto [status, log] = run_forked([&] { return str_safecat(buf, sizeof buf, "c"); });
  EXPECT_GT(status, 128);
  EXPECT_TRUE(contains(log, "String is not null terminated"));
}
