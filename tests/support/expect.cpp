/*
 * Polls a condition, or searches a text and returns a result that quotes both the text and what
 * was sought.
 */
#include "support/expect.h"

#include <regex.h>

#include <thread>

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // The condition is tested before the clock, so it is tried at least once, and one that comes
  // true during the last sleep still counts.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds{2});
  }
  return true;
}

testing::AssertionResult contains(std::string_view text, std::string_view part) {
  const bool found = text.find(part) != std::string_view::npos;
  return testing::AssertionResult{found} << '"' << part << (found ? "\" is in:\n" : "\" is not in:\n") << text;
}

testing::AssertionResult matches(std::string_view text, const std::string& pattern) {
  regex_t compiled;
  if (regcomp(&compiled, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
    ADD_FAILURE() << "bad pattern " << pattern;
    return testing::AssertionFailure();
  }
  // regexec needs a closing null, which a string_view may lack, hence the copy.
  const bool found = regexec(&compiled, std::string{text}.c_str(), 0, nullptr, 0) == 0;
  regfree(&compiled);
  return testing::AssertionResult{found} << '"' << pattern << (found ? "\" matches:\n" : "\" does not match:\n")
                                         << text;
}
