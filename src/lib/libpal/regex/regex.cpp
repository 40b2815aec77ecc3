#include "libpal/regex/regex.h"

#include <regex.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "libpal/basic/log.h"
#include "libpal/memory/safe_alloc.h"

namespace {

/// The C library copies a sub-expression for each repetition that it cannot share, so that stacked or nested ones grow
/// it exponentially: "a" with twenty '+' takes some 700 MiB. Beyond this many copies of the atoms a pattern is refused.
constexpr size_t MAX_EXPANDED_ATOMS = 16384;

size_t saturated_product(size_t a, size_t b) {
  return b != 0 && a > MAX_EXPANDED_ATOMS / b ? MAX_EXPANDED_ATOMS + 1 : a * b;
}

/// How many copies of the atoms a repetition asks for; `at` stands on it and ends behind it.
size_t repetition_factor(std::string_view pattern, size_t& at) {
  const char mark = pattern[at++];
  if (mark != '{') return mark == '+' ? 2 : 1;
  const size_t end = pattern.find('}', at);
  if (end == std::string_view::npos) return 1;  // No interval, and so no repetition.
  const std::string_view bounds = pattern.substr(at, end - at);
  at = end + 1;
  const auto number = [](std::string_view digits) {
    size_t value = 0;
    for (const char c : digits) value = c >= '0' && c <= '9' ? saturated_product(value, 10) + (c - '0') : value;
    return value;
  };
  const size_t comma = bounds.find(',');
  if (comma == std::string_view::npos) return std::max<size_t>(number(bounds), 1);
  const std::string_view upper = bounds.substr(comma + 1);
  return std::max<size_t>(upper.empty() ? number(bounds.substr(0, comma)) + 1 : number(upper), 1);
}

/// Where the bracket expression that starts at `at` ends.
size_t bracket_end(std::string_view pattern, size_t at) {
  size_t i = at + 1;
  if (i < pattern.size() && pattern[i] == '^') ++i;
  if (i < pattern.size() && pattern[i] == ']') ++i;
  for (; i < pattern.size() && pattern[i] != ']'; ++i) {
    if (pattern[i] == '[' && i + 1 < pattern.size() &&
        std::string_view{":.="}.find(pattern[i + 1]) != std::string_view::npos) {
      const size_t close = pattern.find(std::string{pattern[i + 1]} + ']', i + 2);
      i = close == std::string_view::npos ? pattern.size() : close + 1;
    }
  }
  return std::min(i + 1, pattern.size());
}

/// An upper estimate of the atoms that the compiled pattern holds.
size_t expanded_atoms(std::string_view pattern) {
  struct group {
    size_t done = 0;  ///< The atoms before the last one.
    size_t last = 0;  ///< The last atom, with its repetitions.
    size_t all() const { return std::min(done + last, MAX_EXPANDED_ATOMS + 1); }
  };
  std::vector<group> open(1);
  const auto add_atom = [&](size_t size) {
    open.back().done = open.back().all();
    open.back().last = size;
  };
  for (size_t at = 0; at < pattern.size();) {
    switch (pattern[at]) {
      case '*':
      case '+':
      case '?':
      case '{': open.back().last = saturated_product(open.back().last, repetition_factor(pattern, at)); continue;
      case '(': open.emplace_back(); break;
      case ')':
        if (open.size() > 1) {
          const size_t size = open.back().all() + 1;
          open.pop_back();
          add_atom(size);
        }
        break;
      case '[':
        add_atom(1);
        at = bracket_end(pattern, at);
        continue;
      case '\\':
        add_atom(1);
        at += 2;
        continue;
      default: add_atom(1);
    }
    ++at;
  }
  size_t atoms = 0;
  for (const group& level : open) atoms = std::min(atoms + level.all(), MAX_EXPANDED_ATOMS + 1);
  return atoms;
}

class compiled_pattern {
 public:
  compiled_pattern(const char* pattern, int flags)
      : error_(expanded_atoms(pattern) > MAX_EXPANDED_ATOMS ? REG_ESPACE
                                                            : regcomp(&regex_, pattern, REG_EXTENDED | flags)) {}
  compiled_pattern(const compiled_pattern&) = delete;
  compiled_pattern& operator=(const compiled_pattern&) = delete;
  ~compiled_pattern() {
    if (error_ == 0) regfree(&regex_);
  }

  int error() const { return error_; }

  /// Answers as regexec.
  int find(const char* text, regmatch_t* match, int flags) const { return regexec(&regex_, text, 1, match, flags); }

  std::string message(int code) const {
    char text[256];
    regerror(code, &regex_, text, sizeof text);
    return text;
  }

 private:
  regex_t regex_{};
  int error_;
};

bool matches(const char* text, const char* pattern, int flags) {
  const compiled_pattern regex{pattern, REG_NEWLINE | flags};
  if (regex.error() != 0) {
    PL_LOG_AS("regmatch", LOG2_ERR | LOG2_F_ERRNO, "regcomp");
    return false;
  }
  regmatch_t match{};
  return regex.find(text, &match, 0) == 0;
}

std::string replace_all(const compiled_pattern& regex, const char* rest, const char* replacement) {
  std::string result;
  bool after_match = false;
  int flags = 0;
  regmatch_t match{};
  int error = 0;
  while ((error = regex.find(rest, &match, flags)) == 0) {
    const bool empty = match.rm_so == match.rm_eo;
    // An empty match right behind another match is only the end of that one.
    if (!(after_match && match.rm_eo == 0)) result.append(rest, match.rm_so).append(replacement);
    rest += match.rm_eo;
    if (*rest == '\0') return result;

    // An empty match would be found again for ever, so one character goes over as it is.
    if (empty) result += *rest++;
    after_match = !empty;
    flags = empty ? REG_NOTBOL : 0;
  }
  if (error != REG_NOMATCH) PL_LOG_AS("cns_reg", LOG2_ERR, "%s: regcomp('%s')\n", regex.message(error).c_str(), rest);
  return result + rest;
}

}  // namespace

bool regmatch(const char* text, const char* pattern) { return matches(text, pattern, 0); }

bool regmatch_icase(const char* text, const char* pattern) { return matches(text, pattern, REG_ICASE); }

char* cns_reg(const char* text, const char* pattern, const char* replacement) {
  if (std::strcmp(pattern, replacement) == 0) return safe_strdup(text);
  const compiled_pattern regex{pattern, 0};
  if (regex.error() != 0) {
    PL_LOG(LOG2_ERR, "%s: regex '%s'\n", regex.message(regex.error()).c_str(), pattern);
    return safe_strdup(text);
  }
  return safe_strdup(replace_all(regex, text, replacement).c_str());
}
