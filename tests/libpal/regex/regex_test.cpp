#include "libpal/regex/regex.h"

#include <gtest/gtest.h>

#include "libpal/memory/alloc.h"
#include "support/expect.h"
#include "support/process.h"

TEST(Regex, MatchesExtendedPatternsLineByLine) {
  EXPECT_TRUE(regmatch("one\ntwo2\n", "^(two|six)[0-9]+$"));
  EXPECT_FALSE(regmatch("one\ntwo", "one.two"));
  EXPECT_FALSE(regmatch("One", "one"));
  EXPECT_TRUE(regmatch_icase("One", "one"));
}

TEST(Regex, ReplacesEveryMatchAndGetsPastEmptyOnes) {
  const struct {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* result;
  } cases[] = {
      {"a12b3", "[0-9]+", "N", "aNbN"}, {"none", "[0-9]+", "N", "none"}, {"aba", "a", "aa", "aabaa"},
      {"ab", "(a)", "\\1", "\\1b"},     {"abc", "a.c", "a.c", "abc"},    {"baac", "a*", "-", "-b-c-"},
      {"ab", "^", ">", ">ab"},          {"ab", "$", "<", "ab<"},         {"", "x*", "-", "-"},
  };
  for (const auto& [text, pattern, replacement, result] : cases) {
    EXPECT_STREQ(os_text{cns_reg(text, pattern, replacement)}.get(), result) << pattern;
  }
}

TEST(Regex, APatternThatDoesNotCompileIsLoggedAndMatchesNothing) {
  const output_capture log;
  EXPECT_FALSE(regmatch("(", "("));
  EXPECT_STREQ(os_text{cns_reg("a(b", "(", "-")}.get(), "a(b");
  EXPECT_TRUE(contains(log.text(), "regcomp"));
  EXPECT_TRUE(contains(log.text(), ": regex '('"));
}
