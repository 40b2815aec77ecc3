/*
 * Checks matching, replacing and the refusal of patterns that are malformed or would cost too much
 * memory to compile, that cost being read from the process's peak memory before and after.
 */
#include "libpal/regex/regex.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "libpal/memory/alloc.h"
#include "support/expect.h"
#include "support/process.h"

namespace {

// The peak does not go down, so a difference shows the growth even after the memory was freed;
// Linux gives it in KiB.
long peak_resident_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

TEST(Regex, MatchesExtendedPatternsLineByLine) {
  EXPECT_TRUE(regmatch("one\ntwo2\n", "^(two|six)[0-9]+$"));
  EXPECT_FALSE(regmatch("one\ntwo", "one.two"));
  EXPECT_FALSE(regmatch("One", "one"));
  EXPECT_TRUE(regmatch_icase("One", "one"));
}

TEST(Regex, ReplacesEveryMatchAndGetsPastEmptyOnes) {
  // The replacement is plain text, so \1 stays as it is. In baac, a* matches emptily before b,
  // then takes aa, then matches emptily at the end: -b-c-, with no second empty match right behind
  // aa.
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
  // Repetitions that the C library would expand into hundreds of megabytes each.
  std::string nested = std::string(16, '(') + "a";
  for (int i = 0; i < 16; ++i) nested += ")+";
  const long peak_before = peak_resident_kib();
  for (const std::string& pattern :
       {"a" + std::string(20, '+'), nested, std::string{"(a{1,255}){1,255}"}, "x{" + nested}) {
    EXPECT_FALSE(regmatch("aaaa", pattern.c_str())) << pattern;
  }
  // 64 << 10 KiB are 64 MiB.
  EXPECT_LT(peak_resident_kib() - peak_before, 64 << 10);
  // What stays well inside the bound compiles.
  const std::pair<const char*, const char*> usable[] = {
      {"^([0-9]{1,3}\\.){3}[0-9]{1,3}$", "10.0.0.1"},
      {"^[[:digit:]]+(a|b)*$", "12ab"},
      {"((a+)+)+", "a"},
      {"(ab){2,}", "abab"},
  };
  for (const auto& [pattern, text] : usable) EXPECT_TRUE(regmatch(text, pattern)) << pattern;
  // A pattern that does not compile leaves the text as it was.
  EXPECT_STREQ(os_text{cns_reg("a(b", "(", "-")}.get(), "a(b");
  EXPECT_TRUE(contains(log.text(), "regcomp"));
  EXPECT_TRUE(contains(log.text(), ": regex '('"));
}
