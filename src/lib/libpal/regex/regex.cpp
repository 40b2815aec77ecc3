#include "libpal/regex/regex.h"

#include <regex.h>

#include <cstring>
#include <string>

#include "libpal/basic/log.h"
#include "libpal/memory/safe_alloc.h"

namespace {

class compiled_pattern {
 public:
  compiled_pattern(const char* pattern, int flags) : error_(regcomp(&regex_, pattern, REG_EXTENDED | flags)) {}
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
