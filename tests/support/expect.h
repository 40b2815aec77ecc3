// Checks that GoogleTest lacks.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

/// Long enough for a loaded two-core machine under a sanitizer. Only a failing test waits for it.
inline constexpr std::chrono::seconds TEST_DEADLINE{60};
inline constexpr int TEST_DEADLINE_MS = std::chrono::milliseconds{TEST_DEADLINE}.count();

/// Polls until `condition` holds; answers false when the deadline passes first.
[[nodiscard]] bool wait_until(const std::function<bool()>& condition,
                              std::chrono::milliseconds deadline = TEST_DEADLINE);

/// For EXPECT_TRUE and EXPECT_FALSE; a failure shows the whole text.
testing::AssertionResult contains(std::string_view text, std::string_view part);
/// The same for an extended regular expression, whose "^" and "$" are the ends of the whole text.
testing::AssertionResult matches(std::string_view text, const std::string& pattern);

/// Expects `call` to answer `failure` and to leave `eno` in errno.
#define EXPECT_FAILS(call, failure, eno)        \
  do {                                          \
    errno = 0;                                  \
    const auto expect_answer = (call);          \
    const int expect_errno = errno;             \
    EXPECT_EQ(expect_answer, failure) << #call; \
    EXPECT_EQ(expect_errno, eno) << #call;      \
  } while (false)
